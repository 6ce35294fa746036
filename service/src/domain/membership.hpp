#pragma once
#include "records/member.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// Ends a membership: a join request rejected or a member removed. The row
// stays, so that stock and history keep naming the former member; their roles
// and blueprints go, and every proposal still open that they offer, receive
// or made is cancelled, so that nobody settles it for them afterwards.
void end_membership(Repository& repo, Membership member);

}  // namespace tallyhold
