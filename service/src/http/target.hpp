#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace tallyhold {

// A request target split into its decoded path and query fields.
struct Target {
  std::string path;
  Params params;
};

// Reads an origin-form ("/a/b?q=1") or absolute-form ("http://host/a/b")
// target. The path is percent-decoded except for "%2F", which stays as
// written so that it can never act as a path separator. nullopt when the
// target has another form or decodes to text that is not UTF-8.
std::optional<Target> parse_target(std::string_view target);

// Reads "a=1&b=x+y" (query strings and form bodies): '+' is a space, %XX a
// byte. nullopt when a name or value decodes to text that is not UTF-8.
std::optional<Params> parse_urlencoded(std::string_view text);

}  // namespace tallyhold
