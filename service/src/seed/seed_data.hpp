#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/blueprint.hpp"
#include "records/catalog.hpp"

namespace tallyhold {

struct SeedRecipeInput {
  std::string item;  // a catalogue item's name
  double quantity = 0;
};

struct SeedRecipe {
  std::string output;
  std::optional<int> craft_time_seconds;
  std::vector<SeedRecipeInput> inputs;
};

// The game's data every clan starts from, as read from the seed file.
struct SeedData {
  std::string version;
  std::vector<CatalogItem> catalog;
  std::vector<Location> locations;
  std::vector<SeedRecipe> recipes;
  std::vector<Blueprint> blueprints;
};

// Reads and checks the seed file; throws std::runtime_error naming the fault.
SeedData parse_seed(std::string_view text);

}  // namespace tallyhold

namespace tallyhold::seed {
// The seed file compiled into the service.
std::string_view seed_json();
}  // namespace tallyhold::seed
