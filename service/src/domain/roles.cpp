/*
 * Holds the fixed role list, built on first use and shared by reference afterwards; keys match
 * exactly, including case, and management levels are not among them.
 */
#include "domain/roles.hpp"

#include <algorithm>

namespace tallyhold {

const std::vector<Role>& builtin_roles() {
  static const std::vector<Role> roles = {
      {"tesoro", "Treasury"}, {"minero", "Miner"}, {"chatarrero", "Salvager"},
      {"crafter", "Crafter"}, {"usuario", "User"},
  };
  return roles;
}

bool is_role_key(std::string_view key) {
  const auto& roles = builtin_roles();
  return std::any_of(roles.begin(), roles.end(), [&](const Role& role) { return role.key == key; });
}

}  // namespace tallyhold
