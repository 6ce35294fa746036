#pragma once
#include <optional>
#include <string>

#include "domain/amount.hpp"
#include "domain/stock_history.hpp"
#include "records/catalog.hpp"
#include "records/transfer.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// Kept in cSCU besides SCU (an unknown flag counts as kept).
bool kept_in_cscu(const CatalogItem& item);

// An entry's amount fields as given: whole units, and SCU and cSCU already
// in micros of SCU. Each is known not to be negative.
struct EnteredAmounts {
  std::optional<std::int64_t> quantity;
  std::optional<Micros> scu;
  std::optional<Micros> cscu;
};

// How much an entry holds: whole units for a gem; SCU otherwise, given as SCU,
// as cSCU where the material is kept in cSCU, or as both when they agree.
// Throws a 400 naming the field ("quantity", "scu" or "cscu") otherwise.
Micros entry_amount(const EnteredAmounts& entered, const CatalogItem& item);

// What a row holds in its material's unit: units for gems, SCU otherwise,
// counting a row kept only in cSCU as cSCU / 100.
Micros held_amount(const StockRow& row, bool gem);

// Makes the row hold `amount` of the item: units for a gem; otherwise SCU,
// and cSCU (always SCU x 100) where the material is kept in cSCU.
void set_held_amount(StockRow& row, const CatalogItem& item, Micros amount);

// Every write below records what it changed in the stock history, in the
// caller's transaction, as done by the author.

// Adds the amount to the clan's row with the same key, or starts a new row.
// Returns true when it was merged into an existing row. Throws 409 naming the
// amount's field when the merged row would hold more than kMaxHeld. With
// `incoming`, the addition is that transfer's receiving side.
bool add_stock(Repository& repo, const StockKey& key, const CatalogItem& item, Micros amount,
               const ChangeAuthor& author, const Transfer* incoming = nullptr);

// Writes an edited row. When the edit gives it the key of other rows, those
// are folded into it: their amounts are added to the edited row, which keeps
// its id, and they are deleted. Returns true when rows were folded in. Throws
// 409 like add_stock when the folded row would hold too much.
// `before` is the row as stored.
bool replace_stock(Repository& repo, const StockRow& before, StockRow edited,
                   const CatalogItem& item, const ChangeAuthor& author);

// Removes a row.
void remove_stock(Repository& repo, const StockRow& row, const ChangeAuthor& author);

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
void move_transfer_stock(Repository& repo, const Transfer& transfer, const CatalogItem& item,
                         const ChangeAuthor& author);

}  // namespace tallyhold
