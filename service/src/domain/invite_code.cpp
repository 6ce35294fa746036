#include "domain/invite_code.hpp"

#include <string_view>

#include "auth/tokens.hpp"
#include "domain/text.hpp"

namespace tallyhold {

std::string new_invite_code() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  // Bytes at or above the largest multiple of the alphabet size are skipped,
  // so every character is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string code;
  while (code.size() < 8) {
    for (unsigned char byte : tokens::random_bytes(16)) {
      if (byte < kLimit && code.size() < 8) code += kAlphabet[byte % kAlphabet.size()];
    }
  }
  return code;
}

std::string normalise_invite_code(const std::string& typed) {
  return text::upper(text::trim(typed));
}

}  // namespace tallyhold
