/*
 * Plain records for a blueprint and its materials, with two JSON views: one carries the owners,
 * the other the craft time and materials. Optional fields mark values that may be absent, as
 * distinct from zero or empty text.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/id.hpp"

namespace tallyhold {

struct RecipeMaterial {
  std::optional<std::string> part;
  std::string resource;
  double quantity = 0;
  std::string kind;  // "item" counts units; anything else is SCU
  std::optional<int> min_quality;
};

struct Blueprint {
  Id id = 0;
  std::string name;
  std::optional<std::string> type;
  std::optional<int> size;
  std::optional<std::string> grade;
  std::optional<int> craft_time_seconds;
  std::vector<Id> owners;  // membership ids within one clan
  std::vector<RecipeMaterial> materials;
};

nlohmann::json blueprint_json(const Blueprint& blueprint);
nlohmann::json blueprint_recipe_json(const Blueprint& blueprint);

}  // namespace tallyhold
