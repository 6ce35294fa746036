/*
 * Lists a clan's members, settles requests to join, sets members' roles and lists the built-in
 * roles. The handlers that change a member first call manager_standing and then target_member, so
 * the caller's rights are checked before the member is looked up. The change is then made on a
 * copy and saved through the repository.
 */
#include <algorithm>

#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "domain/membership.hpp"
#include "domain/roles.hpp"
#include "handlers/handlers.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

ClanStanding manager_standing(Call& call) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  if (!standing.can_manage_members()) throw forbidden("only clan managers may do this");
  return standing;
}

// A membership of another clan, or one already removed, gets the same "not found" as an unknown
// id. The copy returned may still be pending.
Membership target_member(Call& call, const ClanStanding& standing) {
  Id id = call.id_param(1, "member");
  auto member = call.repo.find_membership(id);
  if (!member || member->org_id != standing.org.id || member->status == "removed") {
    throw not_found("member");
  }
  return *member;
}

}  // namespace

void list_members(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  json members = json::array();
  for (const auto& member : call.repo.members_of_org(standing.org.id)) {
    members.push_back(member_json(member));
  }
  send_list(res, "members", std::move(members));
}

void approve_member(Call& call, Response& res) {
  auto standing = manager_standing(call);
  auto member = target_member(call, standing);
  if (member.status != "pending") throw conflict("this member is not waiting for approval");
  member.status = "active";
  call.repo.update_membership(member);
  send_no_content(res);
}

// Serves both to turn down a pending request and to remove an active member, since the status is
// not checked here. The owner is refused.
void reject_member(Call& call, Response& res) {
  auto standing = manager_standing(call);
  auto member = target_member(call, standing);
  if (member.is_owner) throw conflict("the clan's owner cannot be removed");
  end_membership(call.repo, member);
  send_no_content(res);
}

void set_member_roles(Call& call, Response& res) {
  auto standing = manager_standing(call);
  auto member = target_member(call, standing);
  auto body = JsonBody::parse(call.request);
  std::vector<std::string> roles;
  // The list replaces the old roles, so an empty one clears them. Repeated keys are dropped in
  // order: a, b, a is stored as a, b. An unknown key throws before anything is saved.
  for (const auto& key : body.required_string_array("roleKeys")) {
    if (!is_role_key(key)) throw bad_field("roleKeys", "unknown role \"" + key + "\"");
    if (std::find(roles.begin(), roles.end(), key) == roles.end()) roles.push_back(key);
  }
  member.roles = roles;
  call.repo.update_membership(member);
  send_no_content(res);
}

void list_roles(Call&, Response& res) {
  json roles = json::array();
  for (const auto& role : builtin_roles()) roles.push_back(role_json(role));
  send_list(res, "roles", std::move(roles));
}

}  // namespace tallyhold::handlers
