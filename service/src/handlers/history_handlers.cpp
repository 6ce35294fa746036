/*
 * Serves a clan's stock changes in pages, with optional filters by item, member and location.
 * read_query turns the request's parameters into a HistoryQuery and refuses malformed ones with an
 * error naming the field; list_stock_history runs the query and answers with the changes and a
 * cursor under "next". The client sends that cursor back as "before" to get the following page,
 * and a null "next" means there is none.
 */
#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/reply.hpp"
#include "records/stock_history.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

constexpr int kDefaultPage = 50;
constexpr int kMostPerPage = 200;

int page_size(const Request& request) {
  if (!request.has_param("limit")) return kDefaultPage;
  const std::string text = request.get_param_value("limit");
  auto value = parse_id(text);  // a plain positive decimal number
  // Text that is no number and a number past the maximum share one error: 200 passes, 201 does
  // not.
  if (!value || *value > kMostPerPage) {
    throw bad_field("limit", "must be a whole number from 1 to " + std::to_string(kMostPerPage));
  }
  return static_cast<int>(*value);
}

// An id filter; an empty value filters nothing.
std::optional<Id> id_filter(const Request& request, const char* name) {
  std::string text = request.get_param_value(name);
  if (text.empty()) return std::nullopt;
  auto id = parse_id(text);
  if (!id) throw bad_field(name, "is not an id");
  return id;
}

HistoryQuery read_query(const Request& request, Id org_id) {
  HistoryQuery query;
  query.org_id = org_id;
  query.limit = page_size(request);
  if (std::string before = request.get_param_value("before"); !before.empty()) {
    query.before = parse_cursor(before);
    if (!query.before) throw bad_field("before", "is not a cursor this service gave");
  }
  query.catalog_item_id = id_filter(request, "item");
  query.membership_id = id_filter(request, "member");
  // A location of nothing but white space trims to empty and filters nothing.
  if (auto place = text::trim(request.get_param_value("location")); !place.empty()) {
    query.location_name = place;
  }
  return query;
}

}  // namespace

// Every active member reads the whole history: knowing who moved what is the
// point of it.
void list_stock_history(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto query = read_query(call.request, standing.org.id);
  // One more than asked tells whether another page follows.
  ++query.limit;
  auto changes = call.repo.stock_history(query);
  json next = nullptr;
  // For a page of 50 the query asked for 51. If 51 came back, the extra one is dropped and the
  // cursor is made from the 50th, the last one sent; with 50 or fewer, "next" stays null.
  if (changes.size() > static_cast<std::size_t>(query.limit - 1)) {
    changes.pop_back();
    next = cursor_text(HistoryCursor{changes.back().at, changes.back().id});
  }
  json history = json::array();
  for (const auto& change : changes) history.push_back(stock_change_json(change));
  send_json(res, 200, {{"history", std::move(history)}, {"next", std::move(next)}});
}

}  // namespace tallyhold::handlers
