import type { Member } from '../../api/records';

/** A member's shown name: the display name, or the e-mail when there is none. */
export function memberName(member: Pick<Member, 'display_name' | 'email'>): string {
  return member.display_name || member.email;
}
