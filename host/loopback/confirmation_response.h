#pragma once

#include <string_view>

namespace tallyhold {

// The page shown in the sign-in window once the redirect has reached us.
std::string_view confirmation_page();

// The whole HTTP answer to a loopback callback: status line, headers, page.
// It is the same whatever the request held.
std::string_view confirmation_response();

}  // namespace tallyhold
