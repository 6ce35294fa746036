/*
 * Holds the rules for how much a stock entry contains and carries out the changes to stock rows.
 * Rows store floating-point amounts, but the arithmetic is done in whole micros: held_amount reads
 * a row into micros and set_held_amount writes them back. Adding, editing, removing and
 * transferring build on that pair, and each row written or deleted gets its history record right
 * after. Several functions write in more than one step and may throw between steps, so they count
 * on the caller's transaction to undo a partial change.
 */
#include "domain/stock_ledger.hpp"

#include <algorithm>
#include <limits>

#include "domain/domain_error.hpp"
#include "domain/text.hpp"

namespace tallyhold {

namespace {

// A stored amount as micros: nothing when absent or not above zero, and one
// beyond anything kept counts as more than any entry may hold.
Micros stored_micros(const std::optional<double>& value, bool in_cscu = false) {
  // Written as a negated comparison so that NaN, which is not greater than anything, also counts
  // as nothing.
  if (!value || !(*value > 0)) return 0;
  auto micros = in_cscu ? micros_of_cscu(*value) : micros_of_amount(*value);
  return micros.value_or(std::numeric_limits<Micros>::max() / 4);
}

const char* amount_field(bool gem) { return gem ? "quantity" : "scu"; }

// The merged amount, refused when one entry would hold more than the most.
Micros merged(Micros a, Micros b, bool gem) {
  Micros sum = saturating_add(a, b);
  // Exactly kMaxHeld is still allowed.
  if (sum > kMaxHeld) {
    throw conflict(std::string(amount_field(gem)) + ": the entry would hold more than " +
                   std::to_string(kMaxHeld / kMicrosPerUnit) + (gem ? " units" : " SCU"));
  }
  return sum;
}

}  // namespace

bool kept_in_cscu(const CatalogItem& item) { return item.uses_cscu.value_or(true); }

// Returns an amount above zero and at most kMaxHeld, or throws. For gems the mere presence of scu
// or cscu is refused, even a 0, while a quantity of 0 is accepted for other materials.
Micros entry_amount(const EnteredAmounts& entered, const CatalogItem& item) {
  const auto& [quantity, scu, cscu] = entered;
  if (item.is_gem()) {
    if (!quantity) throw bad_field("quantity", "give the number of units of this gem");
    if (scu) throw bad_field("scu", "a gem is counted in units, not in SCU");
    if (cscu) throw bad_field("cscu", "a gem is counted in units, not in cSCU");
    // Comes before the multiplication below, which could otherwise overflow.
    if (*quantity > kMaxHeld / kMicrosPerUnit) throw bad_field("quantity", "is too large");
    if (*quantity == 0) throw bad_field("quantity", "must be at least 1");
    return *quantity * kMicrosPerUnit;
  }
  if (quantity && *quantity != 0) {
    throw bad_field("quantity", "counts units of gems only; give 0 for this material");
  }
  if (!kept_in_cscu(item)) {
    if (!scu) throw bad_field("scu", "give the amount in SCU of this material");
    if (cscu) throw bad_field("cscu", "this material is not kept in cSCU");
  } else if (!scu && !cscu) {
    throw bad_field("scu", "give the amount in SCU or cSCU");
  }
  // cscu is already in micros of SCU, so either field can be used as it is. Given both, 2.5 SCU
  // and 250 cSCU agree; 2.5 and 300 do not, and only such a mismatch leaves the amount empty.
  auto amount = scu && cscu ? agreed_scu(*scu, *cscu) : scu ? scu : cscu;
  if (!amount) throw bad_field("cscu", "must be the SCU amount x 100");
  if (*amount > kMaxHeld) throw bad_field(scu ? "scu" : "cscu", "is too large");
  if (*amount == 0) {
    throw bad_field(scu ? "scu" : "cscu",
                    "must be at least 0.000001 SCU (amounts are kept to a millionth)");
  }
  return *amount;
}

Micros held_amount(const StockRow& row, bool gem) {
  if (gem) return stored_micros(row.quantity);
  // A present scu wins even when it is 0; cscu counts only in a row without scu. A row holding
  // just 250 cSCU reads as 2.5 SCU.
  if (row.scu) return stored_micros(row.scu);
  return stored_micros(row.cscu, true);
}

// Sets all three fields, so an edit that changes a row from a gem to another material, or back,
// leaves no old amount behind.
void set_held_amount(StockRow& row, const CatalogItem& item, Micros amount) {
  if (item.is_gem()) {
    row.quantity = amount_of(amount);
    row.scu = std::nullopt;
    row.cscu = std::nullopt;
    return;
  }
  row.quantity = 0;
  row.scu = amount_of(amount);
  row.cscu = kept_in_cscu(item) ? std::optional(cscu_of(amount)) : std::nullopt;
}

Micros owner_holding(Repository& repo, Id org_id, const CatalogItem& item, const Owner& owner,
                     std::optional<int> quality) {
  Micros total = 0;
  for (const auto& row : repo.stock_of_owner(org_id, item.id, owner, quality)) {
    total = saturating_add(total, held_amount(row, item.is_gem()));
  }
  return total;
}

bool add_stock(Repository& repo, const StockKey& key, const CatalogItem& item, Micros amount,
               const ChangeAuthor& author, const Transfer* incoming) {
  const bool gem = item.is_gem();
  // When several rows share the key, only the first one grows; the others stay as they are.
  if (auto same = repo.stock_with_key(key); !same.empty()) {
    StockRow& existing = same.front();
    // Taken before the next line overwrites the amounts, or the history would show the new amount
    // twice.
    auto before = held_amounts(existing);
    set_held_amount(existing, item, merged(held_amount(existing, gem), amount, gem));
    repo.update_stock(existing);
    if (incoming) {
      record_transfer_change(repo, author, *incoming, false, existing, before,
                             held_amounts(existing));
    } else {
      record_change(repo, author, "merged", existing, before, held_amounts(existing));
    }
    return true;
  }
  StockRow row;
  row.org_id = key.org_id;
  row.catalog_item_id = key.catalog_item_id;
  row.owner = key.owner;
  row.quality = key.quality;
  row.location_name = key.location_name;
  // Merging with 0 applies the same upper limit to a new row.
  set_held_amount(row, item, merged(0, amount, gem));
  // The id has to be set before recording, since the history entry copies it from the row.
  row.id = repo.insert_stock(row);
  if (incoming) {
    record_transfer_change(repo, author, *incoming, false, row, std::nullopt, held_amounts(row));
  } else {
    record_change(repo, author, "added", row, std::nullopt, held_amounts(row));
  }
  return false;
}

bool replace_stock(Repository& repo, const StockRow& before, StockRow edited,
                   const CatalogItem& item, const ChangeAuthor& author) {
  const bool gem = item.is_gem();
  StockKey key{edited.org_id, edited.catalog_item_id, edited.owner, edited.quality,
               edited.location_name};
  bool folded = false;
  Micros amount = held_amount(edited, gem);
  for (const auto& other : repo.stock_with_key(key)) {
    // The edited row itself turns up here when the edit left its key unchanged, and must not be
    // added to itself.
    if (other.id == edited.id) continue;
    // If the edited row holds 5 and another with the same key holds 3, the edited row ends with 8
    // and the other is deleted. The limit is checked before each deletion.
    amount = merged(amount, held_amount(other, gem), gem);
    remove_stock(repo, other, author);
    folded = true;
  }
  set_held_amount(edited, item, amount);
  repo.update_stock(edited);
  // Compared after folding, so the amounts listed include what the other rows brought in. The new
  // item and owner names come from the catalog item and the repository, not from name fields
  // carried in the edited row.
  auto changes = field_changes(
      ShownRow{before, before.item_name, before.owner_email.value_or(before.owner.type)},
      ShownRow{edited, item.name, owner_text(repo, edited.owner)});
  record_change(repo, author, "edited", edited, held_amounts(before), held_amounts(edited),
                std::move(changes));
  return folded;
}

void remove_stock(Repository& repo, const StockRow& row, const ChangeAuthor& author) {
  repo.delete_stock(row.id);
  record_change(repo, author, "deleted", row, held_amounts(row), std::nullopt);
}

std::optional<std::string> remember_location(Repository& repo, Id org_id,
                                             const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  std::string name = text::trim(*typed);
  if (name.empty()) return std::nullopt;
  std::string folded = text::fold(name);
  for (const Location& known : repo.locations_of_org(org_id)) {
    // Returns the stored spelling, so "AREA18" typed for a known "Area18" does not create a second
    // place.
    if (text::fold(known.name) == folded) return known.name;
  }
  repo.add_custom_location(org_id, name);
  return name;
}

void move_transfer_stock(Repository& repo, const Transfer& transfer, const CatalogItem& item,
                         const ChangeAuthor& author) {
  const bool gem = item.is_gem();
  const Micros wanted = stored_micros(gem ? transfer.quantity : transfer.scu);
  auto rows = repo.stock_of_owner(transfer.org_id, item.id, transfer.from, transfer.quality);
  Micros available = 0;
  for (const auto& row : rows) available = saturating_add(available, held_amount(row, gem));
  // Checked over all rows before the first write. A transfer without a positive amount is refused
  // with the same message.
  if (wanted <= 0 || available < wanted) throw conflict("insufficient_stock");

  auto destination_place = remember_location(repo, transfer.org_id, transfer.to_location);
  Micros remaining = wanted;
  // Works on a copy, as the amount is changed below. With rows of 3, 0 and 5 and 4 wanted, the
  // first row is deleted, the empty one is skipped and the last keeps 4.
  for (StockRow row : rows) {
    if (remaining == 0) break;
    Micros have = held_amount(row, gem);
    if (have == 0) continue;
    Micros take = std::min(have, remaining);
    remaining -= take;
    auto before = held_amounts(row);
    std::optional<HeldAmounts> after;
    if (take == have) {
      repo.delete_stock(row.id);
    } else {
      set_held_amount(row, item, have - take);
      repo.update_stock(row);
      after = held_amounts(row);
    }
    // after is empty when the row was used up, which marks it as gone in the history.
    record_transfer_change(repo, author, transfer, true, row, before, after);
    // Each part keeps its source row's quality, and also its place when the transfer names none.
    // Parts that end up with the same key merge at the destination, each with its own record.
    StockKey key{transfer.org_id, item.id, transfer.to, row.quality,
                 destination_place ? destination_place : row.location_name};
    add_stock(repo, key, item, take, author, &transfer);
  }
}

}  // namespace tallyhold
