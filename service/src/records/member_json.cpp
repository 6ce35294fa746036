/*
 * Builds the JSON objects for users, clans' memberships and roles, and answers whether a
 * membership holds a role. One Membership feeds two views: the user's own, with the clan's fields,
 * and the members list's, with the person's.
 */
#include <algorithm>

#include "records/json_fields.hpp"
#include "records/member.hpp"

namespace tallyhold {

using nlohmann::json;

// Compares the whole key, case included. The status is not looked at, so a caller who needs an
// active member must also ask active().
bool Membership::has_role(std::string_view key) const {
  return std::find(roles.begin(), roles.end(), key) != roles.end();
}

json user_json(const User& user) {
  return {{"id", id_text(user.id)},
          {"display_name", or_null(user.display_name)},
          {"email", user.email},
          {"is_platform_admin", user.is_platform_admin}};
}

json membership_json(const Membership& m) {
  // Only active members see the invite code of their clan.
  return {{"org_id", id_text(m.org_id)},
          {"membership_id", id_text(m.id)},
          {"name", m.org_name},
          {"slug", m.org_slug},
          {"status", m.status},
          {"is_owner", m.is_owner},
          {"roles", m.roles},
          {"management_level", m.management_level},
          {"join_code", m.active() ? json(m.join_code) : json(nullptr)}};
}

// The join code is left out here whatever the member's status.
json member_json(const Membership& m) {
  return {{"membership_id", id_text(m.id)},
          {"display_name", or_null(m.display_name)},
          {"email", m.email},
          {"status", m.status},
          {"is_owner", m.is_owner},
          {"management_level", m.management_level},
          {"roles", m.roles}};
}

json role_json(const Role& role) { return {{"key", role.key}, {"label", role.label}}; }

}  // namespace tallyhold
