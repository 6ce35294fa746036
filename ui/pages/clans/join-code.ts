/** Longest invite code the join field accepts. */
export const JOIN_CODE_MAX = 10;

/** What the join field keeps of a typed text: upper-cased, cut to the maximum. */
export function joinCodeInput(text: string): string {
  return Array.from(text.toUpperCase()).slice(0, JOIN_CODE_MAX).join('');
}
