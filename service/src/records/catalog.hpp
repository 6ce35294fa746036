/*
 * Catalog items and locations as plain records, with the JSON views replies are built from. An
 * item's kind is decided by comparing its text fields exactly, so the spelling and case of stored
 * values matter.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/id.hpp"

namespace tallyhold {

inline constexpr std::string_view kGemType = "mineria_gema";

struct CatalogItem {
  Id id = 0;
  std::string name;
  std::string category;  // "material", "component", "commodity", ...
  std::optional<std::string> subcategory;
  std::optional<std::string> material_type;
  std::optional<bool> uses_cscu;

  bool is_material() const { return category == "material"; }
  // An item without a material_type is no gem; the test for a value must come before the
  // dereference.
  bool is_gem() const { return material_type && *material_type == kGemType; }
};

struct Location {
  Id id = 0;
  std::string name;
  std::optional<std::string> context;
  bool custom = false;
};

nlohmann::json material_json(const CatalogItem& item);
nlohmann::json catalog_item_json(const CatalogItem& item);
nlohmann::json location_json(const Location& location);

}  // namespace tallyhold
