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
  if (!value || !(*value > 0)) return 0;
  auto micros = in_cscu ? micros_of_cscu(*value) : micros_of_amount(*value);
  return micros.value_or(std::numeric_limits<Micros>::max() / 4);
}

const char* amount_field(bool gem) { return gem ? "quantity" : "scu"; }

// The merged amount, refused when one entry would hold more than the most.
Micros merged(Micros a, Micros b, bool gem) {
  Micros sum = saturating_add(a, b);
  if (sum > kMaxHeld) {
    throw conflict(std::string(amount_field(gem)) + ": the entry would hold more than " +
                   std::to_string(kMaxHeld / kMicrosPerUnit) + (gem ? " units" : " SCU"));
  }
  return sum;
}

}  // namespace

bool kept_in_cscu(const CatalogItem& item) { return item.uses_cscu.value_or(true); }

Micros held_amount(const StockRow& row, bool gem) {
  if (gem) return stored_micros(row.quantity);
  if (row.scu) return stored_micros(row.scu);
  return stored_micros(row.cscu, true);
}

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

bool add_stock(Repository& repo, const StockKey& key, const CatalogItem& item, Micros amount) {
  const bool gem = item.is_gem();
  if (auto same = repo.stock_with_key(key); !same.empty()) {
    StockRow& existing = same.front();
    set_held_amount(existing, item, merged(held_amount(existing, gem), amount, gem));
    repo.update_stock(existing);
    return true;
  }
  StockRow row;
  row.org_id = key.org_id;
  row.catalog_item_id = key.catalog_item_id;
  row.owner = key.owner;
  row.quality = key.quality;
  row.location_name = key.location_name;
  set_held_amount(row, item, merged(0, amount, gem));
  repo.insert_stock(row);
  return false;
}

bool replace_stock(Repository& repo, StockRow edited, const CatalogItem& item) {
  const bool gem = item.is_gem();
  StockKey key{edited.org_id, edited.catalog_item_id, edited.owner, edited.quality,
               edited.location_name};
  bool folded = false;
  Micros amount = held_amount(edited, gem);
  for (const auto& other : repo.stock_with_key(key)) {
    if (other.id == edited.id) continue;
    amount = merged(amount, held_amount(other, gem), gem);
    repo.delete_stock(other.id);
    folded = true;
  }
  set_held_amount(edited, item, amount);
  repo.update_stock(edited);
  return folded;
}

std::optional<std::string> remember_location(Repository& repo, Id org_id,
                                             const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  std::string name = text::trim(*typed);
  if (name.empty()) return std::nullopt;
  std::string folded = text::fold(name);
  for (const Location& known : repo.locations_of_org(org_id)) {
    if (text::fold(known.name) == folded) return known.name;
  }
  repo.add_custom_location(org_id, name);
  return name;
}

void move_transfer_stock(Repository& repo, const Transfer& transfer, const CatalogItem& item) {
  const bool gem = item.is_gem();
  const Micros wanted = stored_micros(gem ? transfer.quantity : transfer.scu);
  auto rows = repo.stock_of_owner(transfer.org_id, item.id, transfer.from, transfer.quality);
  Micros available = 0;
  for (const auto& row : rows) available = saturating_add(available, held_amount(row, gem));
  if (wanted <= 0 || available < wanted) throw conflict("insufficient_stock");

  auto destination_place = remember_location(repo, transfer.org_id, transfer.to_location);
  Micros remaining = wanted;
  for (StockRow row : rows) {
    if (remaining == 0) break;
    Micros have = held_amount(row, gem);
    if (have == 0) continue;
    Micros take = std::min(have, remaining);
    remaining -= take;
    if (take == have) {
      repo.delete_stock(row.id);
    } else {
      set_held_amount(row, item, have - take);
      repo.update_stock(row);
    }
    StockKey key{transfer.org_id, item.id, transfer.to, row.quality,
                 destination_place ? destination_place : row.location_name};
    add_stock(repo, key, item, take);
  }
}

}  // namespace tallyhold
