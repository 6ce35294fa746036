#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/stock.hpp"

namespace tallyhold {

// What a stock row held at one moment, in its stored fields.
struct HeldAmounts {
  std::optional<double> quantity;
  std::optional<double> scu;
  std::optional<double> cscu;

  bool operator==(const HeldAmounts&) const = default;
};

// One field an edit changed; owners are "org" or the member's e-mail.
struct FieldChange {
  std::string field;
  nlohmann::json from;
  nlohmann::json to;
};

// One recorded change of one stock row. Records are only ever added: the row
// they name may be gone, so they carry what it was.
struct StockChange {
  Id id = 0;
  Id org_id = 0;
  std::string at;      // UTC, RFC 3339, set when stored
  std::string kind;    // added, merged, edited, deleted, transfer_out, transfer_in
  std::string source;  // api or import
  std::optional<Id> actor_membership_id;
  std::optional<Id> actor_user_id;
  Id stock_id = 0;
  // The row after the change (before it, for a deletion).
  Id catalog_item_id = 0;
  Owner owner;
  int quality = 0;
  std::optional<std::string> location_name;
  std::optional<HeldAmounts> before;  // none for a new row
  std::optional<HeldAmounts> after;   // none for a removed row
  std::vector<FieldChange> changes;   // edits only
  std::optional<Id> transfer_id;
  std::optional<Owner> counterpart;  // a transfer's other side
  // Shown fields joined from the catalogue and the members.
  std::string item_name;
  std::optional<std::string> actor_email;
  std::optional<std::string> actor_name;
  std::optional<std::string> owner_name;
  std::optional<std::string> owner_email;
  std::optional<std::string> counterpart_name;
  std::optional<std::string> counterpart_email;
};

// Where a page of history continues: strictly older than this record.
struct HistoryCursor {
  std::string at;
  Id id = 0;
};

struct HistoryQuery {
  Id org_id = 0;
  int limit = 50;
  std::optional<HistoryCursor> before;
  std::optional<Id> catalog_item_id;
  std::optional<Id> membership_id;  // the actor or the row's owner
  std::optional<std::string> location_name;
};

// The cursor as the client sees it (opaque text) and back; nullopt for text
// that is no cursor.
std::string cursor_text(const HistoryCursor& cursor);
std::optional<HistoryCursor> parse_cursor(const std::string& text);

nlohmann::json stock_change_json(const StockChange& change);
// The stored form of an edit's changes, and back.
std::string changes_text(const std::vector<FieldChange>& changes);
std::vector<FieldChange> parse_changes(const std::string& text);

}  // namespace tallyhold
