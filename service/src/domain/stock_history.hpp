#pragma once
#include <optional>
#include <string>
#include <vector>

#include "domain/clan_access.hpp"
#include "records/stock_history.hpp"
#include "records/transfer.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// Who changes stock, and through which route ("api" or "import").
struct ChangeAuthor {
  std::optional<Id> membership_id;
  std::optional<Id> user_id;
  std::string source = "api";
};

ChangeAuthor author_of(const ClanStanding& standing, const User& caller,
                       std::string source = "api");

HeldAmounts held_amounts(const StockRow& row);

// How an edit's row is shown in its changes: the item's name and the owner
// as "org" or the member's e-mail.
struct ShownRow {
  const StockRow& row;
  std::string item;
  std::string owner;
};

// The fields that differ between a row before and after an edit, in a fixed
// order: item, owner, quality, location_name, quantity, scu, cscu.
std::vector<FieldChange> field_changes(const ShownRow& before, const ShownRow& after);

// "org", or the e-mail of the member who holds the row.
std::string owner_text(Repository& repo, const Owner& owner);

// Each write below adds one record in the caller's transaction. `shown` is
// the row the record describes (its state after the change, or before it
// when it is gone).
void record_change(Repository& repo, const ChangeAuthor& author, std::string kind,
                   const StockRow& shown, std::optional<HeldAmounts> before,
                   std::optional<HeldAmounts> after, std::vector<FieldChange> changes = {});
void record_transfer_change(Repository& repo, const ChangeAuthor& author, const Transfer& transfer,
                            bool outgoing, const StockRow& shown, std::optional<HeldAmounts> before,
                            std::optional<HeldAmounts> after);

}  // namespace tallyhold
