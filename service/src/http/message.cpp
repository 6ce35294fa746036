/*
 * Implements lookup and update of the fields in a request or reply. Header names compare without
 * case through CaseInsensitiveLess, while query parameters keep the exact comparison of
 * std::string. Reading an absent field gives an empty string, so only the has_ methods tell absent
 * from empty.
 */
#include "http/message.hpp"

#include <algorithm>

namespace tallyhold {

namespace {

// Folds ASCII letters only, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <typename Map>
std::string first_value(const Map& map, std::string_view name) {
  auto found = map.find(std::string(name));
  return found == map.end() ? std::string() : found->second;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

bool Request::has_header(std::string_view name) const {
  return headers.contains(std::string(name));
}
std::string Request::get_header_value(std::string_view name) const {
  return first_value(headers, name);
}
bool Request::has_param(std::string_view name) const { return params.contains(std::string(name)); }
std::string Request::get_param_value(std::string_view name) const {
  return first_value(params, name);
}

bool Response::has_header(std::string_view name) const {
  return headers.contains(std::string(name));
}
std::string Response::get_header_value(std::string_view name) const {
  return first_value(headers, name);
}
void Response::set_header(std::string_view name, std::string_view value) {
  // Headers is a multimap, so emplace alone would add a second value; erase removes all values
  // under the name, in any case.
  headers.erase(std::string(name));
  headers.emplace(name, value);
}
void Response::set_content(std::string content, std::string_view content_type) {
  body = std::move(content);
  // A reply has either a body or a file, so setting content drops a file chosen earlier.
  file.reset();
  set_header("Content-Type", content_type);
}

}  // namespace tallyhold
