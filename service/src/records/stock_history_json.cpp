/*
 * Converts stock history between records and text: JSON for replies, an opaque cursor for paging,
 * and a compact stored form for an edit's changes. The cursor and the changes each have a writer
 * and a reader that must be altered together. Both readers take malformed text without throwing: a
 * bad cursor gives nullopt, and bad changes are dropped.
 */
#include "records/json_fields.hpp"
#include "records/stock_history.hpp"

namespace tallyhold {

using nlohmann::json;

namespace {

json id_or_null(const std::optional<Id>& id) { return id ? json(id_text(*id)) : json(nullptr); }

// No amounts at all give a plain null, as for a new row's "before"; amounts that exist give an
// object in which single fields may still be null.
json amounts_json(const std::optional<HeldAmounts>& amounts) {
  if (!amounts) return nullptr;
  return {{"quantity", amount_or_null(amounts->quantity)},
          {"scu", amount_or_null(amounts->scu)},
          {"cscu", amount_or_null(amounts->cscu)}};
}

constexpr char kHex[] = "0123456789abcdef";

// Accepts just the lower-case digits that kHex writes; -1 marks any other character, upper-case A
// to F included.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "2026-12-17T03:04:05Z", as the stores write it.
bool stored_time(const std::string& at) {
  // A 'd' stands for any digit and every other character for itself. Only the shape is checked,
  // not whether the month or hour exists.
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (at.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < at.size(); ++i) {
    bool digit = at[i] >= '0' && at[i] <= '9';
    if (kShape[i] == 'd' ? !digit : at[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

// The cursor is the last record's time and id, hex-encoded so that clients
// take it as a whole.
std::string cursor_text(const HistoryCursor& cursor) {
  std::string plain = cursor.at + "|" + id_text(cursor.id);
  std::string text;
  for (char c : plain) {
    auto byte = static_cast<unsigned char>(c);
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::optional<HistoryCursor> parse_cursor(const std::string& text) {
  // Two digits make one byte, so an odd length cannot be a cursor. The limit leaves room: a
  // 20-byte time, the bar and an 18-digit id take 39 bytes, or 78 digits.
  if (text.empty() || text.size() % 2 != 0 || text.size() > 128) return std::nullopt;
  std::string plain;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hex_value(text[i]);
    int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "32" gives 3 * 16 + 2 = 50, the character '2'.
    plain += static_cast<char>(high * 16 + low);
  }
  // The first bar ends the time, which holds none itself; a second bar would land in the id part
  // and make parse_id refuse it.
  auto bar = plain.find('|');
  if (bar == std::string::npos) return std::nullopt;
  HistoryCursor cursor{plain.substr(0, bar), 0};
  auto id = parse_id(plain.substr(bar + 1));
  if (!id || !stored_time(cursor.at)) return std::nullopt;
  cursor.id = *id;
  return cursor;
}

// Ids go out as text and absent values as null, so every key is present for every kind of change.
// The actor's user id and the clan's id are not sent.
json stock_change_json(const StockChange& c) {
  json changes = json::array();
  for (const auto& change : c.changes) {
    changes.push_back({{"field", change.field}, {"from", change.from}, {"to", change.to}});
  }
  return {
      {"id", id_text(c.id)},
      {"at", c.at},
      {"kind", c.kind},
      {"source", c.source},
      {"actor_membership_id", id_or_null(c.actor_membership_id)},
      {"actor_email", or_null(c.actor_email)},
      {"actor_name", or_null(c.actor_name)},
      {"stock_id", id_text(c.stock_id)},
      {"catalog_item_id", id_text(c.catalog_item_id)},
      {"item_name", c.item_name},
      {"owner_type", c.owner.type},
      {"owner_membership_id", id_or_null(c.owner.membership_id)},
      {"owner_name", or_null(c.owner_name)},
      {"owner_email", or_null(c.owner_email)},
      {"quality", c.quality},
      {"location_name", or_null(c.location_name)},
      {"before", amounts_json(c.before)},
      {"after", amounts_json(c.after)},
      {"changes", std::move(changes)},
      {"transfer_id", id_or_null(c.transfer_id)},
      {"counterpart_owner_type", c.counterpart ? json(c.counterpart->type) : json(nullptr)},
      {"counterpart_name", or_null(c.counterpart_name)},
      {"counterpart_email", or_null(c.counterpart_email)},
  };
}

// Each change is a three-part list without key names, such as ["quality",500,650]; the order is
// field, from, to.
std::string changes_text(const std::vector<FieldChange>& changes) {
  json list = json::array();
  for (const auto& change : changes) list.push_back({change.field, change.from, change.to});
  return list.dump();
}

std::vector<FieldChange> parse_changes(const std::string& text) {
  std::vector<FieldChange> changes;
  // With exceptions turned off, broken text gives a discarded value, which is no array and so ends
  // in an empty list.
  auto list = json::parse(text, nullptr, false);
  if (!list.is_array()) return changes;
  for (const auto& entry : list) {
    // One malformed entry is passed over and the others are kept.
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string()) continue;
    changes.push_back(FieldChange{entry[0].get<std::string>(), entry[1], entry[2]});
  }
  return changes;
}

}  // namespace tallyhold
