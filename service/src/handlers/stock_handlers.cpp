/*
 * Lists, adds, changes and deletes the stock entries of a clan. The writing handlers first get the
 * caller's standing from editor_standing, and adding and changing share read_stock_write, which
 * turns the JSON body into a checked StockWrite. The ledger functions then make the change, and
 * they are given an author so that it can be put down to the caller.
 */
#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "domain/stock_ledger.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

// A checked StockWrite body. Reading it writes nothing.
struct StockWrite {
  CatalogItem item;
  Owner owner;
  int quality = 0;
  Micros amount = 0;  // in the material's unit (units for gems, SCU otherwise)
  std::optional<std::string> location_name;
};

// An amount field in micros (of SCU for cSCU). A value that is finer than a
// millionth is rounded to it; zero is left to the caller.
std::optional<Micros> amount_field(const JsonBody& body, const char* field, bool in_cscu = false) {
  auto value = body.optional_number(field);
  if (!value) return std::nullopt;
  if (*value < 0) throw bad_field(field, "must not be negative");
  // Both conversions give millionths, so 1.5 SCU becomes 1500000. A value that cannot be converted
  // and one above the limit get the same answer.
  auto micros = in_cscu ? micros_of_cscu(*value) : micros_of_amount(*value);
  if (!micros || *micros > kMaxHeld) throw bad_field(field, "is too large");
  return micros;
}

// The amount fields as given, each checked on its own.
EnteredAmounts entered_amounts(const JsonBody& body) {
  auto quantity = body.optional_integer("quantity");
  if (quantity && *quantity < 0) throw bad_field("quantity", "must not be negative");
  return EnteredAmounts{quantity, amount_field(body, "scu"), amount_field(body, "cscu", true)};
}

StockWrite read_stock_write(Call& call, const ClanStanding& standing) {
  auto body = JsonBody::parse(call.request);
  StockWrite write;

  // A malformed id, an unknown id and an item that is no material are all refused alike, so the
  // code below can rely on a known material.
  auto item_id = parse_id(body.required_string("catalogItemId"));
  auto item = item_id ? call.repo.find_catalog_item(*item_id) : std::nullopt;
  if (!item || !item->is_material()) throw bad_field("catalogItemId", "is not a known material");
  write.item = *item;

  std::string owner_type = body.required_string("ownerType");
  if (owner_type == "user") {
    // The owner is looked up within the caller's clan, so goods cannot be booked to a member of
    // another one.
    auto member = active_member(call.repo, standing.org.id,
                                body.required_string("ownerMembershipId"), "ownerMembershipId");
    write.owner = Owner{"user", member.id};
  } else if (owner_type == "org") {
    write.owner = Owner{"org", std::nullopt};
  } else {
    throw bad_field("ownerType", "must be \"org\" or \"user\"");
  }

  // The amounts can be weighed only once the item is known, because its kind decides the unit.
  write.amount = entry_amount(entered_amounts(body), *item);

  auto quality = body.optional_integer("quality");
  // The range is checked on the 64-bit value before it is narrowed to int, so a huge number cannot
  // wrap into the range.
  if (quality && (*quality < 0 || *quality > 1000)) {
    throw bad_field("quality", "must be a whole number from 0 to 1000");
  }
  // A missing quality is stored as 0. Transfers differ: there it stays empty.
  write.quality = static_cast<int>(quality.value_or(0));
  write.location_name = text::one_line_name("locationName", body.optional_string("locationName"));
  return write;
}

ClanStanding editor_standing(Call& call) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  if (!standing.can_edit_stock()) throw forbidden("you may not edit this clan's inventory");
  return standing;
}

// The search is bound to the clan in the path, so an entry of another clan counts as not found.
StockRow existing_row(Call& call, const ClanStanding& standing) {
  auto row = call.repo.find_stock(standing.org.id, call.id_param(1, "stock entry"));
  if (!row) throw not_found("stock entry");
  return *row;
}

}  // namespace

void list_stock(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  res.status = 200;
  // stock_list_json gives the finished body text, so it is set directly and not through send_list.
  res.set_content(stock_list_json(call.repo.stock_of_org(standing.org.id)), "application/json");
}

void add_stock(Call& call, Response& res) {
  auto standing = editor_standing(call);
  auto write = read_stock_write(call, standing);
  // Comes after read_stock_write, so a refused body never gets as far as the location.
  auto location = remember_location(call.repo, standing.org.id, write.location_name);
  // The amount is not part of the key: it is what gets added to the entry that the key describes.
  StockKey key{standing.org.id, write.item.id, write.owner, write.quality, location};
  // The namespace is spelled out because this handler has the same name as the ledger function.
  // The result tells the client whether the amount was merged.
  bool merged = tallyhold::add_stock(call.repo, key, write.item, write.amount,
                                     author_of(standing, call.caller()));
  send_list(res, "merged", std::move(merged));
}

void update_stock(Call& call, Response& res) {
  auto standing = editor_standing(call);
  const auto before = existing_row(call, standing);
  auto write = read_stock_write(call, standing);
  // Starting from a copy keeps the fields the body does not set, such as the entry's id. The body
  // is still a full replacement for the rest: leaving out quality sets it to 0.
  auto row = before;
  row.catalog_item_id = write.item.id;
  row.owner = write.owner;
  row.quality = write.quality;
  set_held_amount(row, write.item, write.amount);
  row.location_name = remember_location(call.repo, standing.org.id, write.location_name);
  // The ledger gets the old and the new row together, which is why before must stay unchanged.
  replace_stock(call.repo, before, row, write.item, author_of(standing, call.caller()));
  send_no_content(res);
}

void delete_stock(Call& call, Response& res) {
  auto standing = editor_standing(call);
  auto row = existing_row(call, standing);
  remove_stock(call.repo, row, author_of(standing, call.caller()));
  send_no_content(res);
}

}  // namespace tallyhold::handlers
