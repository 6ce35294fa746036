/*
 * Reads the seed JSON into typed records, checks it, and applies it to the store when the stored
 * version differs. Parsing runs in full before a transaction opens, so faulty data throws without
 * touching the store. The catalogue is read first because recipes are checked against its names.
 * The small readers at the top all report through one function, which puts the place and the
 * problem in the message.
 */
#include "seed/seed_loader.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "domain/text.hpp"
#include "seed/seed_data.hpp"

namespace tallyhold {

using nlohmann::json;

namespace {

// Being noreturn, it lets the readers below end a branch with a call to it and still return a
// value or reference elsewhere.
[[noreturn]] void fail(const std::string& where, const std::string& problem) {
  throw std::runtime_error("seed data: " + where + ": " + problem);
}

// An entry that is no object ends up here too: find gives end() for it, so it is reported as
// lacking the field.
std::string text_of(const json& object, const char* field, const std::string& where) {
  auto found = object.find(field);
  if (found == object.end() || !found->is_string() || found->get<std::string>().empty()) {
    fail(where, std::string(field) + " must be a non-empty text");
  }
  return found->get<std::string>();
}

// Missing and null both mean absent. A value that cannot be converted, such as text where a number
// belongs, is a fault and not an absence.
template <typename T>
std::optional<T> optional_of(const json& object, const char* field, const std::string& where) {
  auto found = object.find(field);
  if (found == object.end() || found->is_null()) return std::nullopt;
  try {
    return found->get<T>();
  } catch (const json::exception&) {
    fail(where, std::string(field) + " has the wrong type");
  }
}

// The reference points into the parsed document, so that document must outlive the loop over it.
// An empty list is accepted.
const json& array_of(const json& object, const char* field) {
  auto found = object.find(field);
  if (found == object.end() || !found->is_array()) fail(field, "must be a list");
  return *found;
}

}  // namespace

SeedData parse_seed(std::string_view text) {
  json root = json::parse(text, nullptr, false);
  // Broken JSON also stops here, as parse then gives a discarded value instead of throwing.
  if (!root.is_object()) fail("file", "not a JSON object");
  SeedData seed;
  seed.version = text_of(root, "version", "file");

  // Holds folded names, so two items whose names fold alike count as one name, and recipes find an
  // item by the same folding.
  std::set<std::string> names;
  for (const json& entry : array_of(root, "catalog")) {
    CatalogItem item;
    item.name = text_of(entry, "name", "catalog");
    std::string where = "catalog item " + item.name;
    item.category = text_of(entry, "category", where);
    item.subcategory = optional_of<std::string>(entry, "subcategory", where);
    item.material_type = optional_of<std::string>(entry, "material_type", where);
    item.uses_cscu = optional_of<bool>(entry, "uses_cscu", where);
    if (!names.insert(text::fold(item.name)).second) fail(where, "named twice");
    seed.catalog.push_back(std::move(item));
  }
  for (const json& entry : array_of(root, "locations")) {
    Location location;
    location.name = text_of(entry, "name", "locations");
    location.context = optional_of<std::string>(entry, "context", "location " + location.name);
    seed.locations.push_back(std::move(location));
  }
  for (const json& entry : array_of(root, "recipes")) {
    SeedRecipe recipe;
    recipe.output = text_of(entry, "output", "recipes");
    std::string where = "recipe " + recipe.output;
    recipe.craft_time_seconds = optional_of<int>(entry, "craft_time_seconds", where);
    for (const json& input : array_of(entry, "inputs")) {
      // A missing quantity becomes 0 and is then refused by the check for a positive one, so it is
      // required in effect.
      SeedRecipeInput line{text_of(input, "item", where),
                           optional_of<double>(input, "quantity", where).value_or(0)};
      // The input keeps its own spelling; folding serves the lookup only.
      if (!names.contains(text::fold(line.item))) fail(where, "unknown item " + line.item);
      if (line.quantity <= 0) fail(where, "quantity of " + line.item + " must be positive");
      recipe.inputs.push_back(std::move(line));
    }
    seed.recipes.push_back(std::move(recipe));
  }
  for (const json& entry : array_of(root, "blueprints")) {
    Blueprint blueprint;
    blueprint.name = text_of(entry, "name", "blueprints");
    std::string where = "blueprint " + blueprint.name;
    blueprint.type = optional_of<std::string>(entry, "type", where);
    blueprint.size = optional_of<int>(entry, "size", where);
    blueprint.grade = optional_of<std::string>(entry, "grade", where);
    blueprint.craft_time_seconds = optional_of<int>(entry, "craft_time_seconds", where);
    // Unlike a recipe's inputs, a material's resource is not looked up among the catalogue names;
    // it only has to be non-empty.
    for (const json& line : array_of(entry, "materials")) {
      RecipeMaterial material;
      material.part = optional_of<std::string>(line, "part", where);
      material.resource = text_of(line, "resource", where);
      material.quantity = optional_of<double>(line, "quantity", where).value_or(0);
      material.kind = text_of(line, "kind", where);
      material.min_quality = optional_of<int>(line, "min_quality", where);
      if (material.quantity <= 0)
        fail(where, "quantity of " + material.resource + " must be positive");
      blueprint.materials.push_back(std::move(material));
    }
    seed.blueprints.push_back(std::move(blueprint));
  }
  return seed;
}

void ensure_seed(Store& store) {
  SeedData seed = parse_seed(seed::seed_json());
  // Version check and seeding share one transaction, so the decision and the writes belong
  // together.
  store.transaction([&](Repository& repo) {
    // Any difference counts, not just a newer version; an equal one leaves the store as it is,
    // which makes repeated calls cheap in writes.
    if (repo.seed_version() != seed.version) repo.apply_seed(seed);
  });
}

}  // namespace tallyhold
