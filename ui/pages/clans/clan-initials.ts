/**
 * Emblem letters of a clan name: first character of each of the first two
 * whitespace-separated pieces, upper-cased. A leading space makes the first
 * piece empty, so " red hollow" gives only "R".
 */
export function clanInitials(name: string): string {
  return name
    .split(/\s+/)
    .slice(0, 2)
    .map((piece) => Array.from(piece)[0] ?? '')
    .join('')
    .toUpperCase();
}
