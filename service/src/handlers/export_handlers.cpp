/*
 * Turns a clan's stock or transfers into a CSV download. Each handler resolves the caller's
 * standing, has the clan's records written out as CSV text and hands that to send_csv, which names
 * the file after the clan, the list and the UTC day and tells caches not to keep it.
 */
#include <chrono>
#include <ctime>

#include "domain/clan_access.hpp"
#include "handlers/handlers.hpp"
#include "records/csv_export.hpp"

namespace tallyhold::handlers {

namespace {

// Today in UTC, YYYY-MM-DD, for the file name.
std::string utc_day() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  // Four digits of year, two each of month and day and two dashes make ten characters; the
  // eleventh is the closing zero.
  char day[11];
  std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
  return day;
}

void send_csv(Response& res, const Org& org, std::string_view what, std::string body) {
  res.status = 200;
  res.set_header("Content-Disposition", attachment_disposition(org.name, what, utc_day()));
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(body), "text/csv; charset=utf-8");
}

}  // namespace

// Spreadsheet copies of the lists; whoever may read a list may export it.
void export_stock_csv(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  send_csv(res, standing.org, "stock", stock_csv(call.repo.stock_of_org(standing.org.id)));
}

void export_transfers_csv(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  send_csv(res, standing.org, "transfers",
           transfers_csv(call.repo.transfers_of_org(standing.org.id)));
}

}  // namespace tallyhold::handlers
