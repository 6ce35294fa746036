#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/id.hpp"

namespace tallyhold {

struct User {
  Id id = 0;
  std::string email;
  std::optional<std::string> display_name;
  bool is_platform_admin = false;  // from the service settings, not stored
};

struct Org {
  Id id = 0;
  std::string name;
  std::string slug;
  std::string join_code;
  Id owner_user_id = 0;
};

// One user's standing in one clan, with the clan's and the user's shown fields.
struct Membership {
  Id id = 0;
  Id org_id = 0;
  Id user_id = 0;
  std::string status;  // "pending", "active" or "removed"
  std::string management_level;
  bool is_owner = false;
  std::vector<std::string> roles;
  std::string org_name;
  std::string org_slug;
  std::string join_code;
  std::string email;
  std::optional<std::string> display_name;

  bool active() const { return status == "active"; }
  bool has_role(std::string_view key) const;
};

struct Role {
  std::string key;
  std::string label;
};

nlohmann::json user_json(const User& user);
// The signed-in user's own view of a clan.
nlohmann::json membership_json(const Membership& membership);
// A clan member as the clan's members list shows it.
nlohmann::json member_json(const Membership& membership);
nlohmann::json role_json(const Role& role);

}  // namespace tallyhold
