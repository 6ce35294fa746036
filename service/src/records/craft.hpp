/*
 * Recipes and the jobs that craft them, as plain records with a JSON view each. A job holds its
 * own output name and craft time beside recipe_id, so its view needs no Recipe at hand.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/id.hpp"
#include "records/stock.hpp"

namespace tallyhold {

struct RecipeInput {
  Id catalog_item_id = 0;
  std::string name;
  double quantity = 0;
};

struct Recipe {
  Id id = 0;
  std::string output_name;
  std::optional<int> craft_time_seconds;
  std::vector<RecipeInput> inputs;
};

struct CraftJob {
  Id id = 0;
  Id org_id = 0;
  Id recipe_id = 0;
  std::string output_name;
  int quantity = 1;
  Owner output_owner;
  std::optional<std::string> location_name;
  std::optional<int> craft_time_seconds;
  std::string status;                      // "queued", "in_progress", "completed", "cancelled"
  Id created_by = 0;                       // membership id, or 0 for a platform administrator
  // Filled by whoever loads the job; the view reads it as it stands and looks nothing up.
  std::optional<std::string> owner_email;  // joined from the output owner
};

nlohmann::json recipe_json(const Recipe& recipe);
nlohmann::json craft_job_json(const CraftJob& job);

}  // namespace tallyhold
