/*
 * Keeps the membership row but strips it of status and roles before dropping blueprints and
 * cancelling transfers.
 */
#include "domain/membership.hpp"

namespace tallyhold {

void end_membership(Repository& repo, Membership member) {
  member.status = "removed";
  member.roles.clear();
  repo.update_membership(member);
  repo.drop_blueprints_of_member(member.id);
  repo.cancel_open_transfers_of_member(member.org_id, member.id);
}

}  // namespace tallyhold
