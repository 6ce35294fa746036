export interface RoleBadge {
  label: string;
  /** Extra badge class; '' is the plain accent badge. */
  tone: '' | 'amber' | 'green' | 'violet' | 'mute';
}

/** Badges of the role keys on a clan card; fixed texts, the same in every language. */
export const ROLE_BADGES: Readonly<Record<string, RoleBadge>> = {
  tesoro: { label: 'Treasury', tone: 'amber' },
  minero: { label: 'Miner', tone: 'green' },
  chatarrero: { label: 'Salvager', tone: 'violet' },
  crafter: { label: 'Crafter', tone: '' },
  usuario: { label: 'User', tone: 'mute' },
};

/** The badge of a role key; an unknown key shows as itself, muted. */
export function roleBadge(key: string): RoleBadge {
  return Object.hasOwn(ROLE_BADGES, key) ? ROLE_BADGES[key] : { label: key, tone: 'mute' };
}

/** Class attribute of a badge of the given tone. */
export function badgeClass(tone: RoleBadge['tone']): string {
  return tone ? `badge ${tone}` : 'badge';
}
