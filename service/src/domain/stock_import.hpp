#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/amount.hpp"
#include "domain/stock_history.hpp"
#include "records/catalog.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// A spreadsheet of stock entries in the stock export's columns, checked line
// by line before anything is written. Any order of columns and a subset of
// them are read; an unknown column refuses the file.

struct ImportError {
  std::size_t line = 0;               // in the file, the header being line 1
  std::optional<std::string> column;  // the column at fault, if one is
  std::string message;
};

// One valid line, and what writing it would do.
struct ImportLine {
  std::size_t line = 0;
  CatalogItem item;
  Owner owner;
  std::optional<std::string> owner_name;
  int quality = 0;
  Micros amount = 0;  // units for a gem, SCU otherwise
  std::optional<std::string> location_name;
  bool merge = false;            // into a row already kept, or added by an earlier line
  std::optional<Id> merge_into;  // the kept row, when it is one
  HeldAmounts held;              // the line's own amount as a row would store it
};

struct ImportCheck {
  bool header_refused = false;  // not a spreadsheet this reads at all
  std::vector<ImportLine> lines;
  std::vector<ImportError> errors;  // by line
};

// Reads and checks every line against the clan's items, members, places and
// stock. Writes nothing.
ImportCheck check_import(Repository& repo, Id org_id, std::string_view text);

// Writes every line of a check without errors, each recorded in the history.
void apply_import(Repository& repo, Id org_id, const ImportCheck& check,
                  const ChangeAuthor& author);

}  // namespace tallyhold
