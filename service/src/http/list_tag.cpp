#include "http/list_tag.hpp"

#include "http/entity_tag.hpp"

namespace tallyhold {

namespace {

// Length before text, so that no choice of field values can make two
// different requests read the same.
void append_field(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

}  // namespace

std::string list_request_key(Id user_id, bool platform_admin, const Request& request) {
  std::string key = "u" + std::to_string(user_id) + (platform_admin ? "a" : "m");
  append_field(key, request.path);
  // Params keeps equal names in the order given; that order is the request's.
  for (const auto& [name, value] : request.params) {
    append_field(key, name);
    append_field(key, value);
  }
  return key;
}

std::string list_digest(const ListRevision& revision, const std::string& request_key) {
  std::string material = "list-1";
  append_field(material, revision.generation);
  append_field(material, revision.seed_version);
  append_field(material, std::to_string(revision.clan_revision));
  append_field(material, request_key);
  return body_digest(material);
}

}  // namespace tallyhold
