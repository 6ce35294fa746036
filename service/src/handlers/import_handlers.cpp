/*
 * Takes a spreadsheet as the request body and adds its lines to a clan's stock, answering with a
 * JSON report of lines and errors. The import is checked as a whole first; the stock is written
 * after that, when the check found no errors and the request is no dry run. The helpers turn the
 * check's results into JSON, so a dry run and a real import report in the same shape.
 */
#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "domain/stock_import.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/reply.hpp"
#include "records/json_fields.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

json id_or_null(const std::optional<Id>& id) { return id ? json(id_text(*id)) : json(nullptr); }

json line_json(const ImportLine& line) {
  return {{"line", line.line},
          {"action", line.merge ? "merge" : "add"},
          {"stock_id", id_or_null(line.merge_into)},
          {"catalog_item_id", id_text(line.item.id)},
          {"item_name", line.item.name},
          {"owner_type", line.owner.type},
          {"owner_membership_id", id_or_null(line.owner.membership_id)},
          {"owner_name", or_null(line.owner_name)},
          {"quality", line.quality},
          {"quantity", amount_or_null(line.held.quantity)},
          {"scu", amount_or_null(line.held.scu)},
          {"cscu", amount_or_null(line.held.cscu)},
          {"location_name", or_null(line.location_name)}};
}

json error_json(const ImportError& error) {
  return {{"line", error.line}, {"column", or_null(error.column)}, {"message", error.message}};
}

// Exactly "1" or "true" asks for a dry run; any other text counts as a real import.
bool dry_run_asked(const Request& request) {
  std::string value = request.get_param_value("dry_run");
  return value == "1" || value == "true";
}

}  // namespace

// Adds every line of a spreadsheet, or none: a single faulty line refuses the
// file. A dry run checks it the same way and writes nothing.
void import_stock(Call& call, Response& res) {
  // The right to edit stock is settled before the body is looked at, so a caller without it learns
  // nothing about the file.
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  if (!standing.can_edit_stock()) throw forbidden("you may not edit this clan's inventory");
  const bool dry_run = dry_run_asked(call.request);

  ImportCheck check;
  if (!text::valid_utf8(call.request.body)) {
    check.header_refused = true;
    check.errors.push_back({1, std::nullopt, "the file is not UTF-8 text"});
  } else {
    check = check_import(call.repo, standing.org.id, call.request.body);
  }
  // A refused header wins over listed errors: a body that is not UTF-8 has both and gets 400,
  // while faulty lines under a good header get 422.
  const int status = check.header_refused ? 400 : check.errors.empty() ? 200 : 422;
  const bool applied = status == 200 && !dry_run;
  if (applied) {
    apply_import(call.repo, standing.org.id, check, author_of(standing, call.caller(), "import"));
  }

  json lines = json::array();
  for (const auto& line : check.lines) lines.push_back(line_json(line));
  json errors = json::array();
  for (const auto& error : check.errors) errors.push_back(error_json(error));
  json body = {{"dry_run", dry_run},
               {"applied", applied},
               {"lines", std::move(lines)},
               {"errors", std::move(errors)}};
  if (!check.errors.empty()) {
    const auto& first = check.errors.front();
    body["error"] = "line " + std::to_string(first.line) + ": " + first.message;
  }
  send_json(res, status, body);
}

}  // namespace tallyhold::handlers
