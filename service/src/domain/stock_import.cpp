/*
 * Turns the text of a spreadsheet into checked stock lines, and later writes those lines as stock.
 * check_import parses the text, maps the header to column positions, loads the clan's data once
 * and then checks the lines in file order. Each accepted line updates that loaded picture, so a
 * later line sees what earlier ones would add. Faults of single cells travel as exceptions within
 * one line and end up in the error list. apply_import is a separate step that reads the repository
 * afresh and leaves merging to add_stock.
 */
#include "domain/stock_import.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "domain/domain_error.hpp"
#include "domain/stock_ledger.hpp"
#include "domain/text.hpp"
#include "records/csv.hpp"

namespace tallyhold {

namespace {

constexpr std::array<std::string_view, 14> kColumns = {
    "id",          "item_id",    "item",    "category", "owner_type", "owner_membership_id",
    "owner_email", "owner_name", "quality", "scu",      "cscu",       "units",
    "location",    "updated_at"};

// A fault of one cell, named by its column.
struct CellFault {
  std::string column;
  std::string message;
};

// Puts the column before the problem, so fault("quality", "is empty") reads "quality is empty".
// The message is built first because the column is moved from afterwards.
[[noreturn]] void fault(std::string column, std::string problem) {
  std::string message = column + " " + std::move(problem);
  throw CellFault{std::move(column), std::move(message)};
}

// Where each column is; absent columns read as empty cells.
struct Layout {
  std::map<std::string, std::size_t, std::less<>> at;
  std::size_t width = 0;

  bool has(std::string_view column) const { return at.find(column) != at.end(); }
  std::string cell(const csv::Record& record, std::string_view column) const {
    auto found = at.find(column);
    // A record shorter than the header is allowed: its missing cells at the end read as empty,
    // just like a column the header lacks.
    if (found == at.end() || found->second >= record.cells.size()) return {};
    return text::trim(record.cells[found->second]);
  }
};

std::optional<Layout> read_header(const csv::Record& header, std::vector<ImportError>& errors) {
  Layout layout;
  layout.width = header.cells.size();
  for (std::size_t i = 0; i < header.cells.size(); ++i) {
    std::string name = text::lower(text::trim(header.cells[i]));
    // Names match after trimming and lowercasing, so " Item_ID " is found. An empty header cell is
    // not in the list and is refused as an unknown column.
    if (std::find(kColumns.begin(), kColumns.end(), name) == kColumns.end()) {
      errors.push_back({header.line, name, "unknown column \"" + name + "\""});
    } else if (!layout.at.emplace(name, i).second) {
      errors.push_back({header.line, name, "the column \"" + name + "\" is given twice"});
    }
  }
  auto need = [&](bool present, std::string message) {
    if (!present) errors.push_back({header.line, std::nullopt, std::move(message)});
  };
  need(layout.has("item_id") || layout.has("item"), "give an item_id or an item column");
  need(layout.has("owner_type"), "give an owner_type column");
  need(layout.has("scu") || layout.has("cscu") || layout.has("units"),
       "give an scu, cscu or units column");
  // Relies on the caller passing an empty list, since any error in it refuses the header. All
  // header faults are collected before this point and so are reported together.
  if (!errors.empty()) return std::nullopt;
  return layout;
}

// Two entries belong in one row when this text is equal. Item 7 of member 3 at quality 500 in
// "area18" gives "7|user|3|500|area18"; the same item held by the org at quality 0 without a place
// gives "7|org||0|". The place comes last, so a '|' inside its name cannot be taken for another
// part. Callers pass it folded, which makes spelling variants meet.
std::string key_of(Id item, const Owner& owner, int quality, const std::string& place_key) {
  return std::to_string(item) + '|' + owner.type + '|' +
         (owner.membership_id ? std::to_string(*owner.membership_id) : std::string()) + '|' +
         std::to_string(quality) + '|' + place_key;
}

// What the clan knows, read once for the whole file.
struct Clan {
  std::unordered_map<Id, CatalogItem> items;
  std::unordered_map<std::string, Id> item_by_name;  // folded
  std::unordered_map<Id, Membership> members;        // active only
  std::unordered_map<std::string, Id> member_by_email;
  std::unordered_map<std::string, std::string> places;  // folded -> as stored
  struct Held {
    std::optional<Id> row;  // none for a row an earlier line adds
    Micros amount = 0;
  };
  std::unordered_map<std::string, Held> held;

  Clan(Repository& repo, Id org_id) {
    for (auto& item : repo.materials()) {
      // Must run before the item is moved into the map below, as it still needs the name. When two
      // names fold alike, the first one read keeps the entry.
      item_by_name.emplace(text::fold(item.name), item.id);
      items.emplace(item.id, std::move(item));
    }
    for (auto& member : repo.members_of_org(org_id)) {
      // Inactive members are left out of both maps, so a file can assign stock to neither their
      // e-mail nor their id.
      if (!member.active()) continue;
      member_by_email.emplace(text::lower(member.email), member.id);
      members.emplace(member.id, std::move(member));
    }
    for (const auto& place : repo.locations_of_org(org_id)) {
      places.emplace(text::fold(place.name), place.name);
    }
    for (const auto& row : repo.stock_of_org(org_id)) {
      auto found = items.find(row.catalog_item_id);
      // Without its catalog item there is no telling whether the row counts units or SCU, so it is
      // skipped.
      if (found == items.end()) continue;
      auto key = key_of(row.catalog_item_id, row.owner, row.quality,
                        row.location_name ? text::fold(*row.location_name) : std::string());
      // The oldest row of a key is the one additions merge into.
      held.emplace(key, Held{row.id, held_amount(row, found->second.is_gem())});
    }
  }
};

// The id decides when it is given, and the name is then just a cross-check. The reference points
// into clan.items, which is not changed after construction, so it stays valid as long as the clan
// does.
const CatalogItem& read_item(const Clan& clan, const Layout& layout, const csv::Record& record) {
  std::string id_cell = layout.cell(record, "item_id");
  std::string name = layout.cell(record, "item");
  const CatalogItem* item = nullptr;
  if (!id_cell.empty()) {
    auto id = parse_id(id_cell);
    // An id that cannot be parsed ends up like an unknown one and gets the same message.
    auto found = id ? clan.items.find(*id) : clan.items.end();
    if (found == clan.items.end()) fault("item_id", "is not a known material");
    item = &found->second;
    if (!name.empty() && text::fold(name) != text::fold(item->name)) {
      fault("item", "does not name the item_id's material (" + item->name + ")");
    }
    return *item;
  }
  if (name.empty()) fault(layout.has("item") ? "item" : "item_id", "is empty");
  auto found = clan.item_by_name.find(text::fold(name));
  if (found == clan.item_by_name.end()) fault("item", "is not a known material");
  return clan.items.at(found->second);
}

// The owner; a user by e-mail first, since a file from another clan names
// other membership ids.
std::pair<Owner, std::optional<std::string>> read_owner(const Clan& clan, const Layout& layout,
                                                        const csv::Record& record) {
  std::string type = layout.cell(record, "owner_type");
  // For the org, the e-mail and membership cells are not looked at, whatever they hold.
  if (type == "org") return {Owner{"org", std::nullopt}, std::nullopt};
  if (type != "user") fault("owner_type", "must be \"org\" or \"user\"");
  std::string email = text::lower(layout.cell(record, "owner_email"));
  std::string id_cell = layout.cell(record, "owner_membership_id");
  const Membership* member = nullptr;
  if (!email.empty()) {
    auto found = clan.member_by_email.find(email);
    if (found == clan.member_by_email.end()) {
      fault("owner_email", "is not an active member of this clan");
    }
    member = &clan.members.at(found->second);
    auto id = parse_id(id_cell);
    // An id conflicts only if it belongs to another active member here. With an e-mail that leads
    // to member 3, an id of 5 is a fault if 5 is active in this clan, while an id unknown to it is
    // ignored.
    if (id && *id != member->id && clan.members.count(*id)) {
      fault("owner_membership_id", "names another member than owner_email");
    }
  } else if (!id_cell.empty()) {
    auto id = parse_id(id_cell);
    auto found = id ? clan.members.find(*id) : clan.members.end();
    if (found == clan.members.end()) {
      fault("owner_membership_id", "is not an active member of this clan");
    }
    member = &found->second;
  } else {
    fault("owner_email", "give the member's e-mail or owner_membership_id");
  }
  return {Owner{"user", member->id}, member->display_name};
}

int read_quality(const Layout& layout, const csv::Record& record) {
  std::string cell = layout.cell(record, "quality");
  // Quality is optional: an empty cell or an absent column means 0.
  if (cell.empty()) return 0;
  int quality = -1;
  auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), quality);
  // The whole cell must be consumed: for "750.5" the parser stops at the point with 750, and the
  // end check refuses it.
  if (error != std::errc() || end != cell.data() + cell.size() || quality < 0 || quality > 1000) {
    fault("quality", "must be a whole number from 0 to 1000");
  }
  return quality;
}

std::optional<Micros> read_scu(const Layout& layout, const csv::Record& record, const char* column,
                               bool in_cscu) {
  std::string cell = layout.cell(record, column);
  if (cell.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  // from_chars also accepts "inf" and "nan", which the finite check turns away before any
  // conversion.
  if (error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) {
    fault(column, "must be a number");
  }
  if (value < 0) fault(column, "must not be negative");
  // Both columns end in micros of SCU: 250 in the cscu column and 2.5 in the scu column mean the
  // same amount. No result from the conversion is reported as too large, like a value above the
  // limit.
  auto micros = in_cscu ? micros_of_cscu(value) : micros_of_amount(value);
  if (!micros || *micros > kMaxHeld) fault(column, "is too large");
  return micros;
}

// Reads the three amount cells and leaves the rules about which of them fit the item to
// entry_amount, so the import follows the same rules as its other callers. An empty cell stays
// absent, which differs from a given 0: a gem may have no scu value at all.
Micros read_amount(const Layout& layout, const csv::Record& record, const CatalogItem& item) {
  EnteredAmounts entered;
  if (std::string units = layout.cell(record, "units"); !units.empty()) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(units.data(), units.data() + units.size(), value);
    if (error != std::errc() || end != units.data() + units.size()) {
      fault("units", "must be a whole number");
    }
    if (value < 0) fault("units", "must not be negative");
    entered.quantity = value;
  }
  entered.scu = read_scu(layout, record, "scu", false);
  entered.cscu = read_scu(layout, record, "cscu", true);
  try {
    return entry_amount(entered, item);
  } catch (const DomainError& refused) {
    // "field: problem", with the wire's field named as the column is.
    std::string message = refused.what();
    auto colon = message.find(": ");
    // For example "quantity: must be at least 1" splits into "quantity" and "must be at least 1",
    // and the line's error becomes "units must be at least 1".
    std::string field = message.substr(0, colon);
    fault(field == "quantity" ? "units" : field, message.substr(colon + 2));
  }
}

std::optional<std::string> read_place(Clan& clan, const Layout& layout, const csv::Record& record) {
  std::string cell = layout.cell(record, "location");
  if (cell.empty()) return std::nullopt;
  // The cell was trimmed when read, so line breaks and other controls at its edges are already
  // gone; this finds the ones inside.
  if (text::first_name_breaker(cell)) {
    fault("location",
          "must be one line of plain text, without control or text-direction "
          "characters");
  }
  // A name new to the clan is kept as its first line spells it.
  return clan.places.try_emplace(text::fold(cell), cell).first->second;
}

std::optional<ImportLine> check_line(Clan& clan, const Layout& layout, const csv::Record& record,
                                     std::vector<ImportError>& errors) {
  // Extra cells mean that values may have slipped into the wrong columns, so none of the line's
  // cells is examined.
  if (record.cells.size() > layout.width) {
    errors.push_back({record.line, std::nullopt,
                      "the line has " + std::to_string(record.cells.size()) +
                          " cells, the header " + std::to_string(layout.width)});
    return std::nullopt;
  }
  ImportLine line;
  line.line = record.line;
  bool valid = true;
  // Each part is checked on its own, so that a line shows all its faults.
  auto part = [&](auto read) {
    try {
      read();
    } catch (const CellFault& bad) {
      errors.push_back({record.line, bad.column, bad.message});
      valid = false;
    }
  };
  const CatalogItem* item = nullptr;
  part([&] { item = &read_item(clan, layout, record); });
  part([&] { std::tie(line.owner, line.owner_name) = read_owner(clan, layout, record); });
  part([&] { line.quality = read_quality(layout, record); });
  // Units or SCU depends on the item, so without a known item the amount is not checked and adds
  // no misleading second fault.
  if (item) part([&] { line.amount = read_amount(layout, record, *item); });
  part([&] { line.location_name = read_place(clan, layout, record); });
  if (!valid || !item) return std::nullopt;
  line.item = *item;

  auto key = key_of(item->id, line.owner, line.quality,
                    line.location_name ? text::fold(*line.location_name) : std::string());
  const bool gem = item->is_gem();
  // Counts the lines before this one too. If the clan holds 10 SCU under a key and two lines add 5
  // each, the first brings the total to 15 and the second to 20, and both are marked as merges.
  if (auto found = clan.held.find(key); found != clan.held.end()) {
    Micros total = saturating_add(found->second.amount, line.amount);
    if (total > kMaxHeld) {
      errors.push_back({record.line, gem ? "units" : "scu",
                        std::string(gem ? "units" : "scu") + " the entry would hold more than " +
                            std::to_string(kMaxHeld / kMicrosPerUnit) + (gem ? " units" : " SCU")});
      // The running total is still unchanged here, so a refused line does not use up room that a
      // later, smaller line could fit into.
      return std::nullopt;
    }
    found->second.amount = total;
    line.merge = true;
    // Empty when the entry was started by an earlier line, because that row has no id yet.
    line.merge_into = found->second.row;
  } else {
    // Needs no check against the limit, since entry_amount has already refused a single amount
    // above it.
    clan.held.emplace(key, Clan::Held{std::nullopt, line.amount});
  }
  // A scratch row that is not written anywhere; it shows the amount in the fields a stored row
  // would use.
  StockRow as_stored;
  set_held_amount(as_stored, *item, line.amount);
  line.held = held_amounts(as_stored);
  return line;
}

}  // namespace

ImportCheck check_import(Repository& repo, Id org_id, std::string_view text) {
  ImportCheck check;
  std::vector<csv::Record> records;
  try {
    records = csv::parse(text);
  } catch (const csv::ParseError& bad) {
    // Unreadable CSV is treated like a bad header: one error and no lines.
    check.header_refused = true;
    check.errors.push_back({bad.line, std::nullopt, bad.what()});
    return check;
  }
  if (records.empty()) {
    check.header_refused = true;
    check.errors.push_back({1, std::nullopt, "the file is empty: a header row is required"});
    return check;
  }
  auto layout = read_header(records.front(), check.errors);
  if (!layout) {
    check.header_refused = true;
    return check;
  }
  // Loaded after the header has passed, so a refused file costs no reads of the clan's data. It is
  // not const because each line may add places and held amounts.
  Clan clan(repo, org_id);
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (auto line = check_line(clan, *layout, records[i], check.errors)) {
      check.lines.push_back(std::move(*line));
    }
  }
  return check;
}

void apply_import(Repository& repo, Id org_id, const ImportCheck& check,
                  const ChangeAuthor& author) {
  // The value is unused; the map serves as a set. emplace succeeds once per folded name, so a new
  // place that appears on several lines is added once, before the first stock that uses it.
  std::unordered_map<std::string, bool> known;  // folded names of the clan's places
  for (const auto& place : repo.locations_of_org(org_id))
    known.emplace(text::fold(place.name), true);
  for (const auto& line : check.lines) {
    if (line.location_name && known.emplace(text::fold(*line.location_name), true).second) {
      repo.add_custom_location(org_id, *line.location_name);
    }
    StockKey key{org_id, line.item.id, line.owner, line.quality, line.location_name};
    // The line's merge fields are not consulted. The key is looked up again, so stock changed
    // since the check is merged as it is now, and an amount that no longer fits throws.
    add_stock(repo, key, line.item, line.amount, author);
  }
}

}  // namespace tallyhold
