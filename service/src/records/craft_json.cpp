/*
 * Builds the JSON views of recipes and craft jobs from the records alone, without touching the
 * store.
 */
#include "records/craft.hpp"
#include "records/json_fields.hpp"

namespace tallyhold {

using nlohmann::json;

json recipe_json(const Recipe& recipe) {
  // An explicit array, so a recipe without inputs gives [] and not null.
  json inputs = json::array();
  for (const RecipeInput& input : recipe.inputs) {
    // The one camel-case name of any reply.
    inputs.push_back({{"catalogItemId", id_text(input.catalog_item_id)},
                      {"name", input.name},
                      {"quantity", amount_json(input.quantity)}});
  }
  return {{"id", id_text(recipe.id)},
          {"output_name", recipe.output_name},
          {"craft_time_seconds", or_null(recipe.craft_time_seconds)},
          {"inputs", std::move(inputs)}};
}

// org_id, recipe_id and created_by stay out of the reply, and of the output owner only the type
// and the joined email are shown.
json craft_job_json(const CraftJob& job) {
  return {{"id", id_text(job.id)},
          {"output_name", job.output_name},
          {"quantity", job.quantity},
          {"output_owner_type", job.output_owner.type},
          {"owner_email", or_null(job.owner_email)},
          {"location_name", or_null(job.location_name)},
          {"craft_time_seconds", or_null(job.craft_time_seconds)},
          {"status", job.status}};
}

}  // namespace tallyhold
