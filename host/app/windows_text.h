#pragma once

// Windows only: the Windows API speaks UTF-16; the host speaks UTF-8.
#include <string>
#include <string_view>

namespace tallyhold::app {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The text of a Windows error code (GetLastError()), in UTF-8, without the
// line break the system ends it with.
std::string windows_error_text(unsigned long code);

}  // namespace tallyhold::app
