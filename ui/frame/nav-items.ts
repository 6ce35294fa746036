/** One sidebar link: a path under the clan root ('' is the root itself). */
export interface NavItem {
  path: string;
  icon: string;
  labelKey: string;
  /** Active only on the exact path, not below it. */
  exact?: boolean;
}

export const OPERATION_NAV: readonly NavItem[] = [
  { path: '', icon: '▮', labelKey: 'nav.overview', exact: true },
  { path: 'inventory', icon: '▤', labelKey: 'nav.inventory' },
  { path: 'blueprints', icon: '❏', labelKey: 'nav.blueprints' },
  { path: 'crafting', icon: '⚒', labelKey: 'nav.crafting' },
  { path: 'requests', icon: '▸', labelKey: 'nav.requests' },
  { path: 'transfers', icon: '⇄', labelKey: 'nav.transfers' },
  { path: 'history', icon: '☰', labelKey: 'nav.history' },
];

export const CLAN_NAV: readonly NavItem[] = [
  { path: 'members', icon: '☷', labelKey: 'nav.members' },
  { path: 'join-requests', icon: '✦', labelKey: 'nav.joinRequests' },
  { path: 'roles', icon: '◈', labelKey: 'nav.roles' },
];

/** Address of a clan's workspace root. */
export function clanHref(orgId: string): string {
  return `/clan/${encodeURIComponent(orgId)}`;
}

/** Absolute address of an item inside the clan whose id is given. */
export function navItemHref(orgId: string, item: NavItem): string {
  return item.path ? `${clanHref(orgId)}/${item.path}` : clanHref(orgId);
}
