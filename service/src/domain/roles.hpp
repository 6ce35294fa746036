#pragma once
#include <string_view>
#include <vector>

#include "records/member.hpp"

namespace tallyhold {

// The assignable roles with their built-in labels.
const std::vector<Role>& builtin_roles();
bool is_role_key(std::string_view key);

inline constexpr std::string_view kLevelAdmin = "admin";
inline constexpr std::string_view kLevelManager = "encargado";
inline constexpr std::string_view kLevelMember = "member";

}  // namespace tallyhold
