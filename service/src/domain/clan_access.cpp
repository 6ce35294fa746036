/*
 * Resolves what a caller may do in a clan and checks members named in requests; inactive
 * memberships count as absent throughout.
 */
#include "domain/clan_access.hpp"

#include "domain/domain_error.hpp"
#include "domain/roles.hpp"

namespace tallyhold {

bool ClanStanding::manager() const {
  if (platform_admin) return true;
  return membership && (membership->management_level == kLevelAdmin ||
                        membership->management_level == kLevelManager);
}

// A platform administrator without a membership has no role, which is why the permission checks
// ask manager() as well.
bool ClanStanding::has_role(std::string_view key) const {
  return membership && membership->has_role(key);
}

ClanStanding clan_standing(Repository& repo, const User& caller, Id org_id) {
  auto org = repo.find_org(org_id);
  if (!org) throw not_found("clan");
  auto membership = repo.find_membership_of(org_id, caller.id);
  // Dropped before the access check, so a removed member is refused while a platform administrator
  // still passes.
  if (membership && !membership->active()) membership.reset();
  if (!membership && !caller.is_platform_admin) {
    throw forbidden("you are not an active member of this clan");
  }
  return ClanStanding{*org, membership, caller.is_platform_admin};
}

Membership active_member(Repository& repo, Id org_id, const std::string& membership_id,
                         std::string_view field) {
  auto id = parse_id(membership_id);
  auto member = id ? repo.find_membership(*id) : std::nullopt;
  // A malformed id, an unknown one and another clan's member all get the same error.
  if (!member || member->org_id != org_id || !member->active()) {
    throw bad_field(field, "is not an active member of this clan");
  }
  return *member;
}

}  // namespace tallyhold
