#pragma once

#include <string_view>

namespace tallyhold::app {

// The running version. It lives in a translation unit of its own
// (app_version.cpp), so a build of another version differs only there.
std::string_view app_version();

}  // namespace tallyhold::app
