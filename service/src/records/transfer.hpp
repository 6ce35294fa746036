/*
 * Declares the record of goods moving from one owner to another, as the CSV export and the JSON
 * reply both read it.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/id.hpp"
#include "records/stock.hpp"

namespace tallyhold {

struct Transfer {
  Id id = 0;
  Id org_id = 0;
  Id catalog_item_id = 0;
  std::string item_name;
  // Either side may be the clan or a member; from_email and to_email below are empty when there is
  // no address to show.
  Owner from;
  Owner to;
  std::optional<std::string> to_location;
  std::optional<double> quantity;
  std::optional<double> scu;
  std::optional<int> quality;
  std::string status;             // "proposed", "accepted", "rejected", "cancelled"
  std::optional<Id> proposed_by;  // membership id of the proposer
  std::optional<std::string> from_email;
  std::optional<std::string> to_email;
};

nlohmann::json transfer_json(const Transfer& transfer);

}  // namespace tallyhold
