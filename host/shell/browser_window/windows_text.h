#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace tallyhold::shell::browser_window {

// UTF-8 <-> UTF-16 for the wide Windows functions.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace tallyhold::shell::browser_window
#endif
