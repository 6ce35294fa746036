import type { Member, StockRow, TransferProposal } from '../../api';
import { decimalAmount, readDecimal, wholeAmount } from './amount';
import { isGem } from './material-types';
import { matchOwner } from './owner-match';

export interface TransferFields {
  amount: string;
  owner: string;
  location: string;
}

/** How much of the row can be offered: whole units for a gem, else SCU. */
export function availableAmount(row: StockRow): number {
  return isGem(row.material_type) ? wholeAmount(row.quantity) : decimalAmount(row.scu);
}

/**
 * Why this entry cannot be offered from this dialog, or null. A proposal names
 * no source entry: the service takes the goods from the clan's stock, or from
 * the proposer's own, so another member's entry (even opened by a manager)
 * would move the wrong stock.
 */
export function transferSourceError(
  row: StockRow,
  ownMembershipId: string | undefined,
): { key: 'inv.onlyOwnerTransfers' } | null {
  if (row.owner_type !== 'user') return null;
  if (ownMembershipId !== undefined && row.owner_membership_id === ownMembershipId) return null;
  return { key: 'inv.onlyOwnerTransfers' };
}

export type TransferError =
  | { key: 'inv.errCantValida' }
  | { key: 'inv.errMax' }
  | { key: 'inv.errEntera' }
  | { key: 'inv.errProp' };

/** The first failed check in the dialog's fixed order; null when all pass. */
export function transferFormError(
  fields: TransferFields,
  row: StockRow,
  clanName: string,
  members: readonly Member[],
): TransferError | null {
  const amount = readDecimal(fields.amount);
  if (Number.isNaN(amount) || amount <= 0) return { key: 'inv.errCantValida' };
  if (amount - availableAmount(row) > 1e-9) return { key: 'inv.errMax' };
  if (isGem(row.material_type) && Math.abs(amount - Math.round(amount)) > 1e-9) {
    return { key: 'inv.errEntera' };
  }
  if (!matchOwner(fields.owner, clanName, members)) return { key: 'inv.errProp' };
  return null;
}

/** The proposal to send, members in their fixed order; only call once the checks pass. */
export function transferBody(
  fields: TransferFields,
  row: StockRow,
  clanName: string,
  members: readonly Member[],
): TransferProposal {
  const owner = matchOwner(fields.owner, clanName, members);
  const amount = readDecimal(fields.amount);
  const gem = isGem(row.material_type);
  const location = fields.location.trim();
  return {
    catalogItemId: row.catalog_item_id,
    fromOwnerType: row.owner_type === 'org' ? 'org' : 'user',
    toOwnerType: owner?.kind === 'user' ? 'user' : 'org',
    ...(owner?.kind === 'user' && { toOwnerMembershipId: owner.member.membership_id }),
    ...(gem ? { quantity: Math.round(amount) } : { scu: amount }),
    ...(row.quality !== null && row.quality !== undefined && { quality: row.quality }),
    ...(location !== '' && { toLocationName: location }),
  };
}
