import type { Member } from '../../api';

/** A member's shown name: the display name, or the e-mail without one. */
export function memberName(member: Member): string {
  return member.display_name || member.email;
}

export type OwnerChoice = { kind: 'org' } | { kind: 'user'; member: Member };

/**
 * The owner a typed text names: the clan (its name in any case, even when a
 * member bears the same name), else the first member whose name matches
 * exactly; null when it names neither.
 */
export function matchOwner(
  text: string,
  clanName: string,
  members: readonly Member[],
): OwnerChoice | null {
  const owner = text.trim();
  if (owner === '') return null;
  if (owner.toLowerCase() === clanName.toLowerCase()) return { kind: 'org' };
  const member = members.find((m) => memberName(m) === owner);
  return member ? { kind: 'user', member } : null;
}

/** Suggestions for an owner field: the clan first, then every member. */
export function ownerSuggestions(clanName: string, members: readonly Member[]): string[] {
  return [clanName, ...members.map(memberName)];
}
