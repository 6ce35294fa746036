#include "domain/stock_ledger.hpp"

#include <algorithm>
#include <cmath>

#include "domain/domain_error.hpp"
#include "domain/text.hpp"

namespace tallyhold {

namespace {

constexpr double kEpsilon = 1e-9;

std::optional<double> sum(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a && !b) return std::nullopt;
  return round_amount(a.value_or(0) + b.value_or(0));
}

bool empty_row(const StockRow& row) {
  return row.quantity.value_or(0) <= kEpsilon && row.scu.value_or(0) <= kEpsilon &&
         row.cscu.value_or(0) <= kEpsilon;
}

}  // namespace

double round_amount(double value) { return std::round(value * 1e6) / 1e6; }

double held_amount(const StockRow& row, bool gem) {
  double held = 0;
  if (gem) {
    held = row.quantity.value_or(0);
  } else if (row.scu) {
    held = *row.scu;
  } else if (row.cscu) {
    held = *row.cscu / 100;
  }
  return std::max(0.0, held);
}

double owner_holding(Repository& repo, Id org_id, const CatalogItem& item, const Owner& owner,
                     std::optional<int> quality) {
  double total = 0;
  for (const auto& row : repo.stock_of_owner(org_id, item.id, owner, quality)) {
    total += held_amount(row, item.is_gem());
  }
  return total;
}

bool add_stock(Repository& repo, const StockKey& key, const StockAmounts& amounts) {
  if (auto same = repo.stock_with_key(key); !same.empty()) {
    StockRow& existing = same.front();
    existing.quantity = sum(existing.quantity, amounts.quantity);
    existing.scu = sum(existing.scu, amounts.scu);
    existing.cscu = sum(existing.cscu, amounts.cscu);
    repo.update_stock(existing);
    return true;
  }
  StockRow row;
  row.org_id = key.org_id;
  row.catalog_item_id = key.catalog_item_id;
  row.owner = key.owner;
  row.quality = key.quality;
  row.location_name = key.location_name;
  row.quantity = amounts.quantity ? std::optional(round_amount(*amounts.quantity)) : std::nullopt;
  row.scu = amounts.scu ? std::optional(round_amount(*amounts.scu)) : std::nullopt;
  row.cscu = amounts.cscu ? std::optional(round_amount(*amounts.cscu)) : std::nullopt;
  repo.insert_stock(row);
  return false;
}

bool replace_stock(Repository& repo, StockRow edited) {
  StockKey key{edited.org_id, edited.catalog_item_id, edited.owner, edited.quality,
               edited.location_name};
  bool folded = false;
  for (const auto& other : repo.stock_with_key(key)) {
    if (other.id == edited.id) continue;
    edited.quantity = sum(edited.quantity, other.quantity);
    edited.scu = sum(edited.scu, other.scu);
    edited.cscu = sum(edited.cscu, other.cscu);
    repo.delete_stock(other.id);
    folded = true;
  }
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
  const double wanted = gem ? transfer.quantity.value_or(0) : transfer.scu.value_or(0);
  auto rows = repo.stock_of_owner(transfer.org_id, item.id, transfer.from, transfer.quality);
  double available = 0;
  for (const auto& row : rows) available += held_amount(row, gem);
  if (wanted <= 0 || available + kEpsilon < wanted) throw conflict("insufficient_stock");

  auto destination_place = remember_location(repo, transfer.org_id, transfer.to_location);
  double remaining = wanted;
  for (StockRow row : rows) {
    if (remaining <= kEpsilon) break;
    double have = held_amount(row, gem);
    if (have <= 0) continue;
    double take = std::min(have, remaining);
    remaining -= take;

    double left = have - take <= kEpsilon ? 0 : round_amount(have - take);
    StockAmounts moved;
    if (gem) {
      row.quantity = left;
      moved.quantity = take;
    } else {
      // A row kept only in cSCU stays so; otherwise cSCU follows the SCU.
      if (row.scu) row.scu = left;
      if (row.cscu) row.cscu = round_amount(left * 100);
      moved.scu = take;
      if (item.uses_cscu.value_or(true)) moved.cscu = take * 100;
    }
    if (empty_row(row)) {
      repo.delete_stock(row.id);
    } else {
      repo.update_stock(row);
    }
    StockKey key{transfer.org_id, item.id, transfer.to, row.quality,
                 destination_place ? destination_place : row.location_name};
    add_stock(repo, key, moved);
  }
}

}  // namespace tallyhold
