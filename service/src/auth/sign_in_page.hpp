#pragma once
#include <string>

namespace tallyhold {

// The development sign-in form: e-mail, optional name, and the return target.
std::string dev_sign_in_page(const std::string& redirect, const std::string& error = {});

std::string html_escape(const std::string& text);

}  // namespace tallyhold
