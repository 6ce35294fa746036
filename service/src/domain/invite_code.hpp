#pragma once
#include <string>

namespace tallyhold {

// Eight upper-case characters from an alphabet without look-alikes (no 0/O, 1/I/L).
std::string new_invite_code();

// How a typed code is compared: trimmed and in upper case.
std::string normalise_invite_code(const std::string& typed);

}  // namespace tallyhold
