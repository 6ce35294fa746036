#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace tallyhold::oidc {

// A provider's text member; "" when it is missing or not a string, so that a
// reply of the wrong shape fails the checks that follow instead of throwing.
inline std::string text_member(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace tallyhold::oidc
