#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace tallyhold {

// A request's JSON object body with typed readers; a wrong type or value is a
// 400 that names the field. A null member counts as absent.
class JsonBody {
 public:
  // 415 for a body that is not declared as JSON, 400 for one that is not
  // UTF-8 or not a JSON object.
  static JsonBody parse(const Request& request);

  // Texts are trimmed (see text::trim); max_length counts characters.
  std::optional<std::string> optional_string(const char* field, std::size_t max_length = 200) const;
  std::string required_string(const char* field, std::size_t max_length = 200) const;
  std::optional<double> optional_number(const char* field) const;
  std::optional<std::int64_t> optional_integer(const char* field) const;
  std::optional<bool> optional_bool(const char* field) const;
  bool required_bool(const char* field) const;
  std::vector<std::string> required_string_array(const char* field) const;

 private:
  explicit JsonBody(nlohmann::json value) : value_(std::move(value)) {}
  const nlohmann::json* member(const char* field) const;
  nlohmann::json value_;
};

// True when the request declares the given media type (parameters ignored).
bool has_media_type(const Request& request, std::string_view type);

// The fields of a form-encoded body; 400 when one is not UTF-8.
Params form_fields(const Request& request);

}  // namespace tallyhold
