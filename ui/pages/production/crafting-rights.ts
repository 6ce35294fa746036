import type { Membership, User } from '../../api/records';
import { isClanManager } from '../../frame/current-membership';

// A missing membership has no level and no roles, so only a platform
// administrator passes these tests without one.
const roles = (membership: Membership | undefined): readonly string[] => membership?.roles ?? [];

/** Queueing a craft: managers, crafters and Treasury. */
export function mayQueueCraft(user: User | null, membership: Membership | undefined): boolean {
  const held = roles(membership);
  return isClanManager(user, membership) || held.includes('crafter') || held.includes('tesoro');
}

/** Starting, completing and cancelling jobs: managers and crafters, not Treasury alone. */
export function mayRunCraftJobs(user: User | null, membership: Membership | undefined): boolean {
  return isClanManager(user, membership) || roles(membership).includes('crafter');
}
