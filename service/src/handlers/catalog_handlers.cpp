/*
 * Serves read-only lists: materials, a clan's locations, and the catalogue items that match a
 * search text. Only the locations belong to a clan, so only that handler resolves the caller's
 * standing.
 */
#include "domain/clan_access.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {
constexpr int kSearchLimit = 50;
}

void list_materials(Call& call, Response& res) {
  json materials = json::array();
  for (const auto& item : call.repo.materials()) materials.push_back(material_json(item));
  send_list(res, "materials", std::move(materials));
}

void list_locations(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  json locations = json::array();
  for (const auto& location : call.repo.locations_of_org(standing.org.id)) {
    locations.push_back(location_json(location));
  }
  send_list(res, "locations", std::move(locations));
}

void search_catalog(Call& call, Response& res) {
  // Blank text is not refused; it reaches the search as an empty string, with the same limit on
  // the results.
  std::string text = text::trim(call.request.get_param_value("q"));
  json items = json::array();
  for (const auto& item : call.repo.search_catalog(text, kSearchLimit)) {
    items.push_back(catalog_item_json(item));
  }
  send_list(res, "items", std::move(items));
}

}  // namespace tallyhold::handlers
