#pragma once
#include <string>

namespace tallyhold {

// The development sign-in form: e-mail, optional name, and the return target.
std::string dev_sign_in_page(const std::string& redirect, const std::string& error = {});

// A plain page for a sign-in that cannot return to its target (unknown or
// used state); it says what happened and offers nothing to retry.
std::string sign_in_problem_page(const std::string& message);

std::string html_escape(const std::string& text);

}  // namespace tallyhold
