import { readDecimal } from '../inventory/amount';

/** The clan's label on these pages: the current membership's name, or "Clan" without one. */
export function clanLabel(membership: { name: string } | undefined): string {
  return membership?.name ?? 'Clan';
}

/** One side of a transfer: the clan label for the clan, else the member's e-mail or "—". */
export function partyLabel(
  ownerType: string,
  email: string | null | undefined,
  clan: string,
): string {
  if (ownerType === 'org') return clan;
  return email ?? '—';
}

/** An amount as it came, unrounded and without unit; "—" when absent or zero. */
export function amountText(value: number | string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '—';
  if (readDecimal(value) === 0) return '—';
  return String(value);
}
