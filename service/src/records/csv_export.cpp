/*
 * Turns stock rows and transfers into CSV text, and builds the header value that names the
 * download. Both exports start with the byte-order mark, then send one header and one list of
 * cells per record through csv::line, which does the quoting, the apostrophe guard and the line
 * ends. Small helpers turn absent values into empty cells, so each line has as many cells as its
 * header. Nothing is kept between calls.
 */
#include "records/csv_export.hpp"

#include "records/csv.hpp"
#include "records/json_fields.hpp"

namespace tallyhold {

namespace {

// Shares its number form with the JSON replies: 3.0 gives 3 and 2.5 stays 2.5. An absent amount is
// an empty cell, so it can be told from a stored 0.
std::string amount_text(const std::optional<double>& value) {
  return value ? amount_json(*value).dump() : std::string();
}

std::string text_or_empty(const std::optional<std::string>& value) { return value.value_or(""); }

std::string id_or_empty(const std::optional<Id>& value) {
  return value ? id_text(*value) : std::string();
}

}  // namespace

std::string stock_csv(const std::vector<StockRow>& rows) {
  std::string out(csv::kByteOrderMark);
  // Names and cells are matched by position alone: a column added or moved here needs the same
  // change in the loop below.
  out += csv::line({"id", "item_id", "item", "category", "owner_type", "owner_membership_id",
                    "owner_email", "owner_name", "quality", "scu", "cscu", "units", "location",
                    "updated_at"});
  for (const auto& row : rows) {
    out += csv::line({id_text(row.id), id_text(row.catalog_item_id), row.item_name, row.category,
                      row.owner.type, id_or_empty(row.owner.membership_id),
                      text_or_empty(row.owner_email), text_or_empty(row.owner_name),
                      std::to_string(row.quality), amount_text(row.scu), amount_text(row.cscu),
                      amount_text(row.quantity), text_or_empty(row.location_name), row.updated_at});
  }
  return out;
}

std::string transfers_csv(const std::vector<Transfer>& transfers) {
  std::string out(csv::kByteOrderMark);
  out += csv::line({"id", "item_id", "item", "from_owner_type", "from_email", "to_owner_type",
                    "to_email", "to_location", "scu", "units", "quality", "status"});
  for (const auto& t : transfers) {
    out += csv::line({id_text(t.id), id_text(t.catalog_item_id), t.item_name, t.from.type,
                      text_or_empty(t.from_email), t.to.type, text_or_empty(t.to_email),
                      text_or_empty(t.to_location), amount_text(t.scu), amount_text(t.quantity),
                      t.quality ? std::to_string(*t.quality) : std::string(), t.status});
  }
  return out;
}

std::string attachment_disposition(std::string_view clan_name, std::string_view what,
                                   std::string_view day) {
  std::string name;
  // Builds the fallback name: "Red  Fox's" becomes "Red-Fox-s".
  for (char c : clan_name) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                 (byte >= 'A' && byte <= 'Z') || byte == '-' || byte == '_' || byte == '.';
    // Anything else (spaces, quotes, slashes, UTF-8 bytes) becomes one dash.
    if (!plain) {
      // A dash is added only after some other character, so a run of replaced bytes gives one dash
      // and a leading run gives none.
      if (!name.empty() && name.back() != '-') name += '-';
      continue;
    }
    name += c;
  }
  while (!name.empty() && (name.back() == '-' || name.back() == '.')) name.pop_back();
  while (!name.empty() && (name.front() == '-' || name.front() == '.')) name.erase(0, 1);
  // A name wholly in Cyrillic, for example, has no byte left by now.
  if (name.empty()) name = "clan";
  // Only the clan's name was filtered; what and day go between the quotes as given, so callers
  // must pass plain ASCII without quotes.
  std::string ascii = name + "-" + std::string(what) + "-" + std::string(day) + ".csv";

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  std::string exact =
      std::string(clan_name) + "-" + std::string(what) + "-" + std::string(day) + ".csv";
  for (char c : exact) {
    auto byte = static_cast<unsigned char>(c);
    // These bytes may stand unescaped in the filename* form. The rest are written as %XX, byte by
    // byte: a space gives %20 and "é" gives %C3%A9.
    bool attr = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                (byte >= 'A' && byte <= 'Z') ||
                std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
    if (attr) {
      encoded += c;
    } else {
      encoded += '%';
      // High half first. The unsigned byte keeps both indexes within 0 to 15, where a signed char
      // could give a negative one.
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace tallyhold
