#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhold {

struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
};

// Header fields by name, names compared without regard to case.
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
// Decoded query or form fields, in the order given.
using Params = std::multimap<std::string, std::string>;

// One request as the transport hands it over: checked framing, the path
// percent-decoded (except "%2F", which never becomes a separator), text fields
// already known to be UTF-8.
struct Request {
  std::string method;
  std::string path;
  Params params;
  Headers headers;
  std::string body;

  bool has_header(std::string_view name) const;
  // The first value of the field, or "" when it is absent.
  std::string get_header_value(std::string_view name) const;
  bool has_param(std::string_view name) const;
  std::string get_param_value(std::string_view name) const;
};

// A reply under construction. A file reply is streamed from disk by the
// transport; body then stays empty.
struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::optional<std::filesystem::path> file;

  bool has_header(std::string_view name) const;
  std::string get_header_value(std::string_view name) const;
  // Replaces any earlier value of the field.
  void set_header(std::string_view name, std::string_view value);
  void set_content(std::string content, std::string_view content_type);
};

}  // namespace tallyhold
