#pragma once
#include "domain/clan_access.hpp"
#include "records/transfer.hpp"

namespace tallyhold {

// Who may accept a proposed transfer (and so also reject it):
// - the clan on either side: only platform administrators, levels "admin" and
//   "encargado", and role "tesoro" (Treasury); a receiving member without that
//   right never settles goods that leave or enter the clan's stock;
// - member to member: the receiving member, never the proposer themselves.
bool may_settle(const ClanStanding& standing, const Transfer& transfer);

// The proposer may withdraw their own proposal (it becomes "cancelled").
bool is_proposer(const ClanStanding& standing, const Transfer& transfer);

}  // namespace tallyhold
