// What a stock change did, as one short sentence ("added 12 SCU",
// "quality 500 → 620", "transferred 5 SCU to Ana"), in the catalogue's words.
import type { HistoryAmounts, HistoryChange, HistoryRecord } from '../../api';
import { decimalAmount, decimalText } from '../inventory/amount';

export type Translate = (key: string, values?: Record<string, string | number>) => string;

type AmountField = 'scu' | 'cscu' | 'quantity';

const UNIT_KEYS: Record<AmountField, string> = {
  scu: 'history.field.scu',
  cscu: 'history.field.cscu',
  quantity: 'history.field.quantity',
};

const present = (value: unknown) => value !== null && value !== undefined && value !== '';

/** The amount a change is told in: SCU when either side has it, then cSCU, then units. */
export function amountField(...sides: (HistoryAmounts | null | undefined)[]): AmountField {
  if (sides.some((s) => present(s?.scu))) return 'scu';
  if (sides.some((s) => present(s?.cscu))) return 'cscu';
  return 'quantity';
}

function amountOf(side: HistoryAmounts | null | undefined, field: AmountField): number {
  return decimalAmount(side?.[field]);
}

function amountText(value: number, field: AmountField, t: Translate): string {
  return `${decimalText(value)} ${t(UNIT_KEYS[field])}`;
}

/** A party of a transfer: the clan's name for the clan, else the member's name or e-mail. */
function counterpart(record: HistoryRecord, clanName: string): string {
  if (record.counterpart_owner_type === 'org') return clanName;
  return record.counterpart_name ?? record.counterpart_email ?? '—';
}

function changeValue(change: HistoryChange, value: string | number | null, clanName: string) {
  if (value === null || value === undefined || value === '') return '—';
  if (change.field === 'owner' && value === 'org') return clanName;
  if (typeof value === 'number') return decimalText(value);
  return value;
}

function changeText(change: HistoryChange, clanName: string, t: Translate): string {
  const fieldKey = `history.field.${change.field}`;
  const field = t(fieldKey);
  return t('history.change', {
    field: field === fieldKey ? change.field : field,
    from: changeValue(change, change.from, clanName),
    to: changeValue(change, change.to, clanName),
  });
}

/** The sentence of one record; an unknown kind reads "changed". */
export function historySentence(record: HistoryRecord, clanName: string, t: Translate): string {
  const { before, after } = record;
  const field = amountField(before, after);
  const moved = (amount: number) => amountText(Math.abs(amount), field, t);
  switch (record.kind) {
    case 'added':
      return t('history.added', { amount: moved(amountOf(after, field)) });
    case 'merged':
      return t('history.merged', {
        amount: moved(amountOf(after, field) - amountOf(before, field)),
        total: moved(amountOf(after, field)),
      });
    case 'deleted':
      return t('history.deleted', { amount: moved(amountOf(before, field)) });
    case 'edited': {
      const changes = record.changes ?? [];
      if (changes.length === 0) return t('history.edited');
      return changes.map((change) => changeText(change, clanName, t)).join(', ');
    }
    case 'transfer_out':
      return t('history.transferOut', {
        amount: moved(amountOf(before, field) - amountOf(after, field)),
        party: counterpart(record, clanName),
      });
    case 'transfer_in':
      return t('history.transferIn', {
        amount: moved(amountOf(after, field) - amountOf(before, field)),
        party: counterpart(record, clanName),
      });
    default:
      return t('history.changed');
  }
}

/** Who made a change: name, else e-mail, else "—" (a change without a signed-in actor). */
export function actorLabel(record: HistoryRecord): string {
  return record.actor_name ?? record.actor_email ?? '—';
}

/** Whose row it is: the clan's name for clan stock, else the member's name or e-mail. */
export function recordOwner(record: HistoryRecord, clanName: string): string {
  if (record.owner_type === 'org') return clanName;
  return record.owner_name ?? record.owner_email ?? '—';
}
