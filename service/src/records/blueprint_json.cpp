/*
 * Builds the two JSON views of a blueprint; each loops over one list and then places it in an
 * object of fixed fields.
 */
#include "records/blueprint.hpp"
#include "records/json_fields.hpp"

namespace tallyhold {

using nlohmann::json;

json blueprint_json(const Blueprint& blueprint) {
  // Starts as an array, not a default json value, which would be null: a blueprint without owners
  // then gives [].
  json owners = json::array();
  for (Id owner : blueprint.owners) owners.push_back(id_text(owner));
  return {{"id", id_text(blueprint.id)},       {"name", blueprint.name},
          {"type", or_null(blueprint.type)},   {"size", or_null(blueprint.size)},
          {"grade", or_null(blueprint.grade)}, {"owners", std::move(owners)}};
}

// Leaves out the id and the owners. The materials keep the order of the vector, while
// nlohmann::json sorts the keys of each object by name.
json blueprint_recipe_json(const Blueprint& blueprint) {
  json materials = json::array();
  for (const RecipeMaterial& m : blueprint.materials) {
    materials.push_back({{"part", or_null(m.part)},
                         {"resource", m.resource},
                         {"quantity", amount_json(m.quantity)},
                         {"kind", m.kind},
                         {"min_quality", or_null(m.min_quality)}});
  }
  return {{"name", blueprint.name},
          {"type", or_null(blueprint.type)},
          {"size", or_null(blueprint.size)},
          {"grade", or_null(blueprint.grade)},
          {"craft_time_seconds", or_null(blueprint.craft_time_seconds)},
          {"materials", std::move(materials)}};
}

}  // namespace tallyhold
