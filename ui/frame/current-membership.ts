import { useParams } from 'react-router';
import type { Membership, User } from '../api/records';
import { useAuth } from '../auth/use-auth';

/** The membership whose clan is the one in the address, if any. */
export function findMembership(memberships: Membership[], orgId: string | undefined) {
  if (orgId === undefined) return undefined;
  return memberships.find((m) => String(m.org_id) === orgId);
}

/** Platform administrator, or management level "admin" or "encargado" in this clan. */
export function isClanManager(user: User | null, membership: Membership | undefined): boolean {
  if (user?.is_platform_admin) return true;
  const level = membership?.management_level;
  return level === 'admin' || level === 'encargado';
}

/** The current clan id, membership and manager flag for a page under /clan/:orgId. */
export function useCurrentClan() {
  const { orgId = '' } = useParams();
  const user = useAuth((s) => s.user);
  const memberships = useAuth((s) => s.memberships);
  const membership = findMembership(memberships, orgId);
  return { orgId, user, membership, isManager: isClanManager(user, membership) };
}

/**
 * Whether the sidebar offers the "Clan" group: narrower than the manager test,
 * so an "encargado" or a non-admin owner reaches those pages only by address.
 */
export function showsClanGroup(user: User | null, membership: Membership | undefined): boolean {
  if (user?.is_platform_admin) return true;
  return membership?.management_level === 'admin';
}
