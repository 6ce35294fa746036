#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace tallyhold::text {

inline std::string trim(std::string_view value) {
  auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
  return std::string(value);
}

inline std::string lower(std::string_view value) {
  std::string out(value);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

inline std::string upper(std::string_view value) {
  std::string out(value);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The form two names are compared in: trimmed and without regard to case.
inline std::string fold(std::string_view value) { return lower(trim(value)); }

}  // namespace tallyhold::text
