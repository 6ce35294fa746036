#pragma once
#include <optional>
#include <string>

#include "domain/amount.hpp"
#include "records/catalog.hpp"
#include "records/transfer.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// Kept in cSCU besides SCU (an unknown flag counts as kept).
bool kept_in_cscu(const CatalogItem& item);

// What a row holds in its material's unit: units for gems, SCU otherwise,
// counting a row kept only in cSCU as cSCU / 100.
Micros held_amount(const StockRow& row, bool gem);

// Makes the row hold `amount` of the item: units for a gem; otherwise SCU,
// and cSCU (always SCU x 100) where the material is kept in cSCU.
void set_held_amount(StockRow& row, const CatalogItem& item, Micros amount);

// Adds the amount to the clan's row with the same key, or starts a new row.
// Returns true when it was merged into an existing row. Throws 409 naming the
// amount's field when the merged row would hold more than kMaxHeld.
bool add_stock(Repository& repo, const StockKey& key, const CatalogItem& item, Micros amount);

// Writes an edited row. When the edit gives it the key of other rows, those
// are folded into it: their amounts are added to the edited row, which keeps
// its id, and they are deleted. Returns true when rows were folded in. Throws
// 409 like add_stock when the folded row would hold too much.
bool replace_stock(Repository& repo, StockRow edited, const CatalogItem& item);

// What an owner holds of an item (of one quality, when given) over all rows.
Micros owner_holding(Repository& repo, Id org_id, const CatalogItem& item, const Owner& owner,
                     std::optional<int> quality);

// The location as the clan knows it (its stored spelling); a name the clan
// does not know yet becomes one of its own locations.
std::optional<std::string> remember_location(Repository& repo, Id org_id,
                                             const std::optional<std::string>& typed);

// Moves an accepted transfer's amount (units for gems, SCU otherwise) from the
// source's rows to the destination. Throws 409 "insufficient_stock" when the
// source holds too little, and 409 when a destination row would hold more
// than kMaxHeld; the caller's transaction then writes nothing.
void move_transfer_stock(Repository& repo, const Transfer& transfer, const CatalogItem& item);

}  // namespace tallyhold
