#pragma once
#include <optional>
#include <string>
#include <vector>

#include "records/id.hpp"

namespace tallyhold {

// Who holds goods: the clan itself ("org") or one member ("user").
struct Owner {
  std::string type;  // "org" or "user"
  std::optional<Id> membership_id;

  bool operator==(const Owner&) const = default;
};

struct StockRow {
  Id id = 0;
  Id org_id = 0;
  Id catalog_item_id = 0;
  Owner owner;
  int quality = 0;
  std::optional<double> quantity;
  std::optional<double> scu;
  std::optional<double> cscu;
  std::optional<std::string> location_name;
  std::string updated_at;
  // Shown fields joined from the catalogue and the owner.
  std::string item_name;
  std::string category;
  std::optional<std::string> material_type;
  std::optional<bool> uses_cscu;
  std::optional<std::string> owner_name;
  std::optional<std::string> owner_email;
};

// The whole stock reply, {"stock": [...]}, written without building a document.
std::string stock_list_json(const std::vector<StockRow>& rows);

}  // namespace tallyhold
