/*
 * Maps catalog records to JSON objects with fixed keys, sending ids through id_text and optional
 * fields through or_null.
 */
#include "records/catalog.hpp"
#include "records/json_fields.hpp"

namespace tallyhold {

using nlohmann::json;

json material_json(const CatalogItem& item) {
  return {{"id", id_text(item.id)},
          {"name", item.name},
          {"material_type", or_null(item.material_type)},
          {"uses_cscu", or_null(item.uses_cscu)}};
}

// Carries category and subcategory but not uses_cscu, which only material_json gives; a reader
// that needs the unit flag must use that view.
json catalog_item_json(const CatalogItem& item) {
  return {{"id", id_text(item.id)},
          {"name", item.name},
          {"category", item.category},
          {"subcategory", or_null(item.subcategory)},
          {"material_type", or_null(item.material_type)}};
}

json location_json(const Location& location) {
  return {{"id", id_text(location.id)},
          {"name", location.name},
          {"context", or_null(location.context)},
          {"custom", location.custom}};
}

}  // namespace tallyhold
