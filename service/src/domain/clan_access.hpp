#pragma once
#include <optional>
#include <string_view>

#include "records/member.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// The caller's standing in one clan, from which every permission follows.
struct ClanStanding {
  Org org;
  std::optional<Membership> membership;  // set only when active
  bool platform_admin = false;

  // Platform administrator, or management level "admin" or "encargado".
  bool manager() const;
  bool has_role(std::string_view key) const;
  bool is_member(Id membership_id) const { return membership && membership->id == membership_id; }

  bool can_manage_members() const { return manager(); }
  bool can_edit_stock() const {
    return manager() || has_role("minero") || has_role("chatarrero") || has_role("tesoro");
  }
  bool can_queue_craft() const { return manager() || has_role("crafter") || has_role("tesoro"); }
  bool can_run_craft() const { return manager() || has_role("crafter"); }
  // Settles transfers with the clan on one side.
  bool can_settle_for_clan() const { return manager() || has_role("tesoro"); }
};

// 404 when the clan does not exist; 403 unless the caller is an active member
// or a platform administrator.
ClanStanding clan_standing(Repository& repo, const User& caller, Id org_id);

// The clan's active member with this id; throws the given 400 field error otherwise.
Membership active_member(Repository& repo, Id org_id, const std::string& membership_id,
                         std::string_view field);

}  // namespace tallyhold
