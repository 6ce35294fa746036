/*
 * Turns a transfer into its JSON reply, with absent values as null. The ids of the clan, the
 * catalogue item and the proposer are left out, so the item is known by its name alone.
 */
#include "records/json_fields.hpp"
#include "records/transfer.hpp"

namespace tallyhold {

using nlohmann::json;

json transfer_json(const Transfer& t) {
  return {{"id", id_text(t.id)},
          {"item_name", t.item_name},
          {"from_owner_type", t.from.type},
          {"from_email", or_null(t.from_email)},
          {"to_owner_type", t.to.type},
          {"to_email", or_null(t.to_email)},
          {"to_location", or_null(t.to_location)},
          {"quantity", amount_or_null(t.quantity)},
          {"scu", amount_or_null(t.scu)},
          {"quality", or_null(t.quality)},
          {"status", t.status}};
}

}  // namespace tallyhold
