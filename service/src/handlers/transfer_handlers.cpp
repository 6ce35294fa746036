/*
 * Lets members propose, accept and reject transfers of goods between a clan and its members. A
 * transfer starts as "proposed" and ends as accepted, rejected or cancelled; require_proposed
 * keeps a settled one from being settled again. Proposing checks the request and records it
 * without moving stock. Stock moves on acceptance, after the rights, the status and both sides
 * have been checked again.
 */
#include <cmath>
#include <sstream>

#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "domain/stock_ledger.hpp"
#include "domain/text.hpp"
#include "domain/transfer_rights.hpp"
#include "handlers/handlers.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

// In millionths this is 1e15, which a double still holds exactly.
constexpr double kMaxAmount = 1e9;

// Empty when the field is missing or zero, so the caller treats both as "not given". Other values
// come back rounded to the millionth: 1.2345678 becomes 1.234568.
std::optional<double> positive_amount(const JsonBody& body, const char* field) {
  auto value = body.optional_number(field);
  if (value && *value < 0) throw bad_field(field, "must not be negative");
  if (value && *value > kMaxAmount) throw bad_field(field, "is too large");
  if (value && *value == 0) return std::nullopt;
  if (!value) return value;
  // Stock is kept to a millionth: the transfer holds the amount it will move.
  auto micros = micros_of_amount(*value);
  // A value such as 0.0000001 is above zero but rounds to nothing, so it is refused instead of
  // being taken as missing.
  if (*micros == 0)
    throw bad_field(field, "must be at least 0.000001 (amounts are kept to a millionth)");
  return amount_of(*micros);
}

// Fills in just the kind of owner. For "user" the caller has to add the membership id afterwards.
Owner read_owner_kind(const JsonBody& body, const char* field) {
  std::string type = body.required_string(field);
  if (type != "org" && type != "user") throw bad_field(field, "must be \"org\" or \"user\"");
  return Owner{type, std::nullopt};
}

std::string nothing_held_message(const CatalogItem& item, std::optional<int> quality) {
  std::ostringstream text;
  text << "you hold no " << item.name;
  if (quality) text << " of quality " << *quality;
  text << ": a transfer from a member offers the proposer's own stock";
  return text.str();
}

// Finds a transfer of this clan whatever its status; callers that settle it must also call
// require_proposed.
Transfer open_transfer(Call& call, const ClanStanding& standing) {
  auto transfer = call.repo.find_transfer(standing.org.id, call.id_param(1, "transfer"));
  if (!transfer) throw not_found("transfer");
  return *transfer;
}

// Goods move only between current members. Ending a membership cancels its
// open proposals; this also stops any that were left open before it did.
void require_current_member(Repository& repo, const Owner& side, const std::string& who) {
  // A side without a membership id is the clan itself, which has no membership to check.
  if (!side.membership_id) return;
  auto member = repo.find_membership(*side.membership_id);
  if (!member || !member->active()) {
    throw conflict("the " + who + " is no longer a member of this clan");
  }
}

void require_proposed(const Transfer& transfer) {
  if (transfer.status != "proposed") {
    throw conflict("this transfer is already " + transfer.status);
  }
}

}  // namespace

void list_transfers(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  json transfers = json::array();
  for (const auto& transfer : call.repo.transfers_of_org(standing.org.id)) {
    transfers.push_back(transfer_json(transfer));
  }
  send_list(res, "transfers", std::move(transfers));
}

void propose_transfer(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto body = JsonBody::parse(call.request);
  Transfer transfer;
  transfer.org_id = standing.org.id;

  auto item_id = parse_id(body.required_string("catalogItemId"));
  auto item = item_id ? call.repo.find_catalog_item(*item_id) : std::nullopt;
  if (!item) throw bad_field("catalogItemId", "is not a known catalogue item");
  transfer.catalog_item_id = item->id;

  transfer.from = read_owner_kind(body, "fromOwnerType");
  if (transfer.from.type == "user") {
    // A caller can have a standing without a membership, and then has no stock of their own to
    // offer.
    if (!standing.membership) throw bad_field("fromOwnerType", "you are not a member of this clan");
    // The source is taken from the caller's own standing and never from the body, so nobody can
    // offer another member's goods.
    transfer.from.membership_id = standing.membership->id;
  }
  transfer.to = read_owner_kind(body, "toOwnerType");
  if (transfer.to.type == "user") {
    auto member = active_member(call.repo, standing.org.id,
                                body.required_string("toOwnerMembershipId"), "toOwnerMembershipId");
    transfer.to.membership_id = member.id;
  }
  // Both sides must be complete before they are compared: two different members are both of type
  // "user" and differ by id alone.
  if (transfer.from == transfer.to) {
    throw bad_field("toOwnerType", "the source and the destination are the same");
  }

  transfer.quantity = positive_amount(body, "quantity");
  transfer.scu = positive_amount(body, "scu");
  // Without a quality the field stays empty, which is not the same as quality 0.
  if (auto quality = body.optional_integer("quality")) {
    if (*quality < 0 || *quality > 1000) {
      throw bad_field("quality", "must be a whole number from 0 to 1000");
    }
    transfer.quality = static_cast<int>(*quality);
  }
  transfer.to_location =
      text::one_line_name("toLocationName", body.optional_string("toLocationName"));

  // Stock of a material moves in its own unit: units for gems, SCU otherwise.
  if (item->is_material() && item->is_gem()) {
    if (!transfer.quantity) throw bad_field("quantity", "give the number of units of this gem");
    // The amount is already rounded to a millionth here, so 3.0000001 has become 3 and passes,
    // while 2.5 is refused.
    if (std::trunc(*transfer.quantity) != *transfer.quantity) {
      throw bad_field("quantity", "must be a whole number of units");
    }
  } else if (item->is_material()) {
    if (!transfer.scu) throw bad_field("scu", "give the amount in SCU of this material");
  } else if (!transfer.quantity && !transfer.scu) {
    throw bad_field("quantity", "give a quantity or an SCU amount");
  }

  // A member's proposal offers the proposer's own stock, so there has to be some.
  if (transfer.from.type == "user" && item->is_material() &&
      owner_holding(call.repo, transfer.org_id, *item, transfer.from, transfer.quality) <= 0) {
    // The test is for any holding above zero, not for the full amount offered.
    throw conflict(nothing_held_message(*item, transfer.quality));
  }

  transfer.status = "proposed";
  // Stays empty when the caller acts without a membership.
  if (standing.membership) transfer.proposed_by = standing.membership->id;
  Id id = call.repo.insert_transfer(transfer);
  send_json(res, 201, {{"id", id_text(id)}});
}

// The checks run from rights to status to the two sides, and nothing is written until they have
// passed. Members are checked again because they may have left since the proposal.
void accept_transfer(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto transfer = open_transfer(call, standing);
  if (!may_settle(standing, transfer)) throw forbidden("you may not accept this transfer");
  require_proposed(transfer);
  require_current_member(call.repo, transfer.from, "member offering these goods");
  require_current_member(call.repo, transfer.to, "recipient");
  auto item = call.repo.find_catalog_item(transfer.catalog_item_id);
  // For goods that are no material, acceptance changes the status and moves no stock.
  if (item && item->is_material()) {
    move_transfer_stock(call.repo, transfer, *item, author_of(standing, call.caller()));
  }
  // Set after the stock has moved: if the move throws, this line is not reached and the status is
  // not set to accepted.
  call.repo.set_transfer_status(transfer.id, "accepted");
  send_no_content(res);
}

void reject_transfer(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto transfer = open_transfer(call, standing);
  // The proposer may withdraw without the right to settle. Someone who is both counts as the
  // proposer, so the transfer ends as "cancelled" and not "rejected".
  bool proposer = is_proposer(standing, transfer);
  if (!proposer && !may_settle(standing, transfer)) {
    throw forbidden("you may not reject this transfer");
  }
  require_proposed(transfer);
  call.repo.set_transfer_status(transfer.id, proposer ? "cancelled" : "rejected");
  send_no_content(res);
}

}  // namespace tallyhold::handlers
