/*
 * Matches the caller's standing against a transfer's proposer and its two sides to decide who may
 * act on it.
 */
#include "domain/transfer_rights.hpp"

namespace tallyhold {

bool is_proposer(const ClanStanding& standing, const Transfer& transfer) {
  // A transfer with no recorded proposer matches nobody.
  return transfer.proposed_by && standing.is_member(*transfer.proposed_by);
}

bool may_settle(const ClanStanding& standing, const Transfer& transfer) {
  if (transfer.from.type == "org" || transfer.to.type == "org") {
    return standing.can_settle_for_clan();
  }
  bool recipient = transfer.to.membership_id && standing.is_member(*transfer.to.membership_id);
  return recipient && !is_proposer(standing, transfer);
}

}  // namespace tallyhold
