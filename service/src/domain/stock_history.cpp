/*
 * Builds the history records that accompany a change of stock and hands them to the repository.
 * Both recording functions fill the common part through change_of and then add what is their own:
 * the edited fields for an ordinary change, the transfer and its other side for a transfer. No
 * transaction is opened here, so a record stands or falls with the stock write the caller makes
 * beside it.
 */
#include "domain/stock_history.hpp"

#include "records/json_fields.hpp"

namespace tallyhold {

using nlohmann::json;

ChangeAuthor author_of(const ClanStanding& standing, const User& caller, std::string source) {
  ChangeAuthor author;
  // Stays empty for a caller without a membership; user_id still tells who acted.
  if (standing.membership) author.membership_id = standing.membership->id;
  author.user_id = caller.id;
  author.source = std::move(source);
  return author;
}

HeldAmounts held_amounts(const StockRow& row) {
  return HeldAmounts{row.quantity, row.scu, row.cscu};
}

std::vector<FieldChange> field_changes(const ShownRow& before, const ShownRow& after) {
  std::vector<FieldChange> changes;
  auto note = [&](const char* field, json from, json to) {
    // Two absent values compare equal as JSON null, so a place or amount missing on both sides is
    // not listed.
    if (from != to) changes.push_back(FieldChange{field, std::move(from), std::move(to)});
  };
  note("item", before.item, after.item);
  note("owner", before.owner, after.owner);
  note("quality", before.row.quality, after.row.quality);
  note("location_name", or_null(before.row.location_name), or_null(after.row.location_name));
  note("quantity", amount_or_null(before.row.quantity), amount_or_null(after.row.quantity));
  note("scu", amount_or_null(before.row.scu), amount_or_null(after.row.scu));
  note("cscu", amount_or_null(before.row.cscu), amount_or_null(after.row.cscu));
  return changes;
}

std::string owner_text(Repository& repo, const Owner& owner) {
  if (!owner.membership_id) return owner.type;
  // A membership that is not found falls back to the plain type, so the history can still be
  // written.
  auto member = repo.find_membership(*owner.membership_id);
  return member ? member->email : owner.type;
}

namespace {

StockChange change_of(const ChangeAuthor& author, std::string kind, const StockRow& shown,
                      std::optional<HeldAmounts> before, std::optional<HeldAmounts> after) {
  StockChange change;
  change.org_id = shown.org_id;
  change.kind = std::move(kind);
  change.source = author.source;
  change.actor_membership_id = author.membership_id;
  change.actor_user_id = author.user_id;
  // The row's identity is copied in, so the record still describes the row after a later edit or
  // deletion.
  change.stock_id = shown.id;
  change.catalog_item_id = shown.catalog_item_id;
  change.owner = shown.owner;
  change.quality = shown.quality;
  change.location_name = shown.location_name;
  change.before = std::move(before);
  change.after = std::move(after);
  return change;
}

}  // namespace

void record_change(Repository& repo, const ChangeAuthor& author, std::string kind,
                   const StockRow& shown, std::optional<HeldAmounts> before,
                   std::optional<HeldAmounts> after, std::vector<FieldChange> changes) {
  auto change = change_of(author, std::move(kind), shown, std::move(before), std::move(after));
  change.changes = std::move(changes);
  repo.insert_stock_change(change);
}

void record_transfer_change(Repository& repo, const ChangeAuthor& author, const Transfer& transfer,
                            bool outgoing, const StockRow& shown, std::optional<HeldAmounts> before,
                            std::optional<HeldAmounts> after) {
  auto change = change_of(author, outgoing ? "transfer_out" : "transfer_in", shown,
                          std::move(before), std::move(after));
  change.transfer_id = transfer.id;
  // Seen from the row: the receiver for stock that leaves, the sender for stock that arrives.
  change.counterpart = outgoing ? transfer.to : transfer.from;
  repo.insert_stock_change(change);
}

}  // namespace tallyhold
