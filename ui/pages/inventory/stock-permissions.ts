import type { Member, Membership, StockRow, User } from '../../api';

const STOCK_ROLES = ['minero', 'chatarrero', 'tesoro'];

/** Managers, and members with a mining, salvage or treasury role, may change stock. */
export function canEditStock(isManager: boolean, membership: Membership | undefined): boolean {
  return isManager || (membership?.roles ?? []).some((role) => STOCK_ROLES.includes(role));
}

/** The user's own membership id in the clan: the active member with the same e-mail. */
export function ownMembershipId(user: User | null, members: readonly Member[]): string | undefined {
  if (!user) return undefined;
  return members.find((m) => m.email === user.email)?.membership_id;
}

/** Member-owned entries may be offered only by their owner or by management. */
export function mayProposeTransfer(
  row: StockRow,
  ownId: string | undefined,
  isManager: boolean,
): boolean {
  if (row.owner_type !== 'user' || isManager) return true;
  return ownId !== undefined && row.owner_membership_id === ownId;
}

export type SelectedRow = { row: StockRow } | { messageKey: 'inv.selectFirst' | 'inv.selectLeaf' };

/** The stock row the selection names, looked up among all loaded rows, or why there is none. */
export function selectedRow(selection: string | null, rows: readonly StockRow[]): SelectedRow {
  if (selection === null) return { messageKey: 'inv.selectFirst' };
  const row = rows.find((r) => r.id === selection);
  return row ? { row } : { messageKey: 'inv.selectLeaf' };
}
