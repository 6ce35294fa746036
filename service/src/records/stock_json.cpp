#include "records/json_fields.hpp"
#include "records/stock.hpp"

namespace tallyhold {

using nlohmann::json;

json stock_row_json(const StockRow& row) {
  return {{"id", id_text(row.id)},
          {"category", row.category},
          {"catalog_item_id", id_text(row.catalog_item_id)},
          {"item_name", row.item_name},
          {"material_type", or_null(row.material_type)},
          {"uses_cscu", or_null(row.uses_cscu)},
          {"quality", row.quality},
          {"quantity", amount_or_null(row.quantity)},
          {"scu", amount_or_null(row.scu)},
          {"cscu", amount_or_null(row.cscu)},
          {"location_name", or_null(row.location_name)},
          {"owner_type", row.owner.type},
          {"owner_membership_id",
           row.owner.membership_id ? json(id_text(*row.owner.membership_id)) : json(nullptr)},
          {"owner_name", or_null(row.owner_name)},
          {"owner_email", or_null(row.owner_email)},
          {"updated_at", row.updated_at}};
}

}  // namespace tallyhold
