import type { User } from '../api/records';

/** The name the profile menu shows: display name, else e-mail, else "?". */
export function shownUserName(user: User | null | undefined): string {
  if (!user) return '?';
  if (user.display_name) return user.display_name;
  return user.email || '?';
}

/** First character of a name, upper-cased (whole code point, so emoji stay intact). */
export function avatarLetter(name: string): string {
  const first = Array.from(name)[0];
  return first === undefined ? '' : first.toUpperCase();
}
