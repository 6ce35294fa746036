#pragma once
#include <optional>
#include <string>

#include "records/catalog.hpp"
#include "records/transfer.hpp"
#include "store/repository.hpp"

namespace tallyhold {

struct StockAmounts {
  std::optional<double> quantity;
  std::optional<double> scu;
  std::optional<double> cscu;
};

// Amounts are kept to a millionth so repeated sums do not drift.
double round_amount(double value);

// Adds the amounts to the clan's row with the same key, or starts a new row.
// Returns true when they were merged into an existing row.
bool add_stock(Repository& repo, const StockKey& key, const StockAmounts& amounts);

// Writes an edited row. When the edit gives it the key of other rows, those
// are folded into it: their amounts are added to the edited row, which keeps
// its id, and they are deleted. Returns true when rows were folded in.
bool replace_stock(Repository& repo, StockRow edited);

// What a row holds in the unit a transfer moves: units for gems, SCU
// otherwise, counting a row kept only in cSCU as cSCU / 100.
double held_amount(const StockRow& row, bool gem);

// What an owner holds of an item (of one quality, when given) over all rows.
double owner_holding(Repository& repo, Id org_id, const CatalogItem& item, const Owner& owner,
                     std::optional<int> quality);

// The location as the clan knows it (its stored spelling); a name the clan
// does not know yet becomes one of its own locations.
std::optional<std::string> remember_location(Repository& repo, Id org_id,
                                             const std::optional<std::string>& typed);

// Moves an accepted transfer's amount (units for gems, SCU otherwise) from the
// source's rows to the destination. Throws 409 "insufficient_stock" when the
// source holds too little; the caller's transaction then writes nothing.
void move_transfer_stock(Repository& repo, const Transfer& transfer, const CatalogItem& item);

}  // namespace tallyhold
