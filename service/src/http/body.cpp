/*
 * Reads request bodies and hands out their fields with the type already checked. JsonBody::parse
 * accepts a single JSON object and refuses the rest with an ApiError, after which the getters
 * fetch one field at a time. The optional getters treat a missing field and null alike, and the
 * required ones build on the same lookup. Errors in a field are reported with its name.
 */
#include "http/body.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/text.hpp"
#include "http/api_error.hpp"
#include "http/target.hpp"

namespace tallyhold {

using nlohmann::json;

bool has_media_type(const Request& request, std::string_view type) {
  std::string declared = request.get_header_value("Content-Type");
  // Cuts off parameters, so "application/json; charset=utf-8" is compared as "application/json".
  // Without a semicolon the whole text is kept.
  declared = declared.substr(0, declared.find(';'));
  return text::fold(declared) == type;
}

JsonBody JsonBody::parse(const Request& request) {
  // An empty body without a content type skips this check and is refused further down as invalid
  // JSON. A body with content but no type gets 415.
  if (!request.body.empty() || request.has_header("Content-Type")) {
    if (!has_media_type(request, "application/json")) {
      throw ApiError(415, "the body must be JSON (content-type application/json)");
    }
  }
  if (!text::valid_utf8(request.body)) throw ApiError(400, "the body is not valid UTF-8");
  // Every object's keys, innermost last: a key given twice is refused rather
  // than letting the last one win, so that no two readers of the same body
  // can see different values.
  std::vector<std::set<std::string>> open_objects;
  // Holds the first repeated key. The callback only notes it, so that the error can be thrown once
  // parsing is over.
  std::optional<std::string> repeated;
  json::parser_callback_t check_keys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      open_objects.pop_back();
    } else if (event == json::parse_event_t::key && !open_objects.empty() && !repeated) {
      const auto& key = parsed.get_ref<const std::string&>();
      // Each open object has its own set, so {"a":{"b":1},"b":2} passes, while {"a":1,"a":2} marks
      // "a" as repeated.
      if (!open_objects.back().insert(key).second) repeated = key;
    }
    // Returning true keeps the value; false would make the parser drop it.
    return true;
  };
  // The last argument turns off the parser's exceptions, so bad JSON comes back as a discarded
  // value and gets the service's own 400.
  json value = json::parse(request.body, check_keys, false);
  if (value.is_discarded()) throw ApiError(400, "the body is not valid JSON");
  if (repeated) {
    // Named when short; quoted with everything but printable ASCII escaped.
    std::string name = repeated->size() <= 64 ? " " + json(*repeated).dump(-1, ' ', true) : "";
    throw ApiError(400, "the body gives the field" + name + " more than once");
  }
  if (!value.is_object()) throw ApiError(400, "the body must be a JSON object");
  return JsonBody(std::move(value));
}

Params form_fields(const Request& request) {
  auto fields = parse_urlencoded(request.body);
  if (!fields) throw ApiError(400, "the form is not valid UTF-8");
  return std::move(*fields);
}

// The pointer leads into this body's own JSON value, so it must not outlive the JsonBody.
const json* JsonBody::member(const char* field) const {
  auto found = value_.find(field);
  if (found == value_.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::string> JsonBody::optional_string(const char* field,
                                                     std::size_t max_length) const {
  const json* value = member(field);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw bad_field(field, "must be a text");
  // No store can keep U+0000 alike (PostgreSQL cannot keep it at all).
  if (value->get_ref<const std::string&>().find('\0') != std::string::npos) {
    throw bad_field(field, "must not contain the character U+0000");
  }
  // The length is measured after trimming, so spaces at the ends do not count. A text of nothing
  // but spaces is treated as missing, which makes required_string refuse it.
  std::string trimmed = text::trim(value->get<std::string>());
  if (text::length(trimmed) > max_length) {
    throw bad_field(field, "must be at most " + std::to_string(max_length) + " characters long");
  }
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string JsonBody::required_string(const char* field, std::size_t max_length) const {
  auto value = optional_string(field, max_length);
  if (!value) throw bad_field(field, "is required");
  return *value;
}

std::optional<double> JsonBody::optional_number(const char* field) const {
  const json* value = member(field);
  if (!value) return std::nullopt;
  if (!value->is_number()) throw bad_field(field, "must be a number");
  double number = value->get<double>();
  // Keeps infinities and NaN away from callers, whose range checks a NaN would slip through.
  if (!std::isfinite(number)) throw bad_field(field, "must be a finite number");
  return number;
}

std::optional<std::int64_t> JsonBody::optional_integer(const char* field) const {
  auto number = optional_number(field);
  if (!number) return std::nullopt;
  // Whole numbers written as 2.0 pass and 2.5 does not. The bound of 1e15 lies below 2^53, up to
  // which a double holds every whole number exactly, and keeps the cast within 64 bits.
  if (std::trunc(*number) != *number || std::fabs(*number) > 1e15) {
    throw bad_field(field, "must be a whole number");
  }
  return static_cast<std::int64_t>(*number);
}

std::optional<bool> JsonBody::optional_bool(const char* field) const {
  const json* value = member(field);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) throw bad_field(field, "must be true or false");
  return value->get<bool>();
}

bool JsonBody::required_bool(const char* field) const {
  auto value = optional_bool(field);
  // Tests whether a value was given, not what it is, so an explicit false is accepted.
  if (!value) throw bad_field(field, "is required");
  return *value;
}

std::vector<std::string> JsonBody::required_string_array(const char* field) const {
  const json* value = member(field);
  if (!value) throw bad_field(field, "is required");
  if (!value->is_array()) throw bad_field(field, "must be a list of texts");
  std::vector<std::string> items;
  // One item of another type refuses the whole list. An empty list is valid, and the texts are
  // kept as sent, without the trimming that optional_string does.
  for (const json& item : *value) {
    if (!item.is_string()) throw bad_field(field, "must be a list of texts");
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace tallyhold
