/*
 * Writes the stock list as JSON text in one pass through a single JsonWriter, row after row. The
 * writer places commas and escapes text, while the code here keeps keys paired with values and
 * brackets closed.
 */
#include "records/json_writer.hpp"
#include "records/stock.hpp"

namespace tallyhold {

namespace {

void write_row(JsonWriter& w, const StockRow& row) {
  w.begin_object();
  w.key("id").value(id_text(row.id));
  w.key("category").value(row.category);
  w.key("catalog_item_id").value(id_text(row.catalog_item_id));
  w.key("item_name").value(row.item_name);
  w.key("material_type").value(row.material_type);
  w.key("uses_cscu").value(row.uses_cscu);
  w.key("quality").value(row.quality);
  w.key("quantity").value(row.quantity);
  w.key("scu").value(row.scu);
  w.key("cscu").value(row.cscu);
  w.key("location_name").value(row.location_name);
  w.key("owner_type").value(row.owner.type);
  w.key("owner_membership_id");
  // Spelled out because value() would write an optional Id as a number, while ids travel as
  // strings.
  if (row.owner.membership_id) {
    w.value(id_text(*row.owner.membership_id));
  } else {
    w.null();
  }
  w.key("owner_name").value(row.owner_name);
  w.key("owner_email").value(row.owner_email);
  w.key("updated_at").value(row.updated_at);
  w.end_object();
}

}  // namespace

std::string stock_list_json(const std::vector<StockRow>& rows) {
  JsonWriter w;
  // A row takes about 330 bytes.
  w.reserve(64 + rows.size() * 360);
  w.begin_object().key("stock").begin_array();
  for (const auto& row : rows) write_row(w, row);
  w.end_array().end_object();
  // Moves the text out of the writer, so this comes last.
  return w.take();
}

}  // namespace tallyhold
