#include "records/id.hpp"

#include <charconv>

namespace tallyhold {

std::optional<Id> parse_id(const std::string& text) {
  // from_chars would also take a leading minus sign.
  if (text.empty() || text.size() > 18 || text[0] < '1' || text[0] > '9') return std::nullopt;
  Id value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tallyhold
