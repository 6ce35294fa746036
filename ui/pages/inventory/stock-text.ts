import type { StockRow } from '../../api';

/** First character upper case, the rest lower case. */
export function capitalizeName(name: string): string {
  if (name === '') return '';
  const [first, ...rest] = Array.from(name);
  return first.toUpperCase() + rest.join('').toLowerCase();
}

const ISO_STAMP =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?)?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

function parseStamp(text: string): number {
  const m = ISO_STAMP.exec(text.trim());
  if (!m) return NaN;
  const [, y, mo, d, h = '00', mi = '00', s = '00', zone] = m;
  const month = Number(mo);
  const day = Number(d);
  if (
    month < 1 ||
    month > 12 ||
    day < 1 ||
    day > 31 ||
    Number(h) > 24 ||
    Number(mi) > 59 ||
    Number(s) > 60
  ) {
    return NaN;
  }
  // The service writes UTC; a stamp without a zone is read as UTC too.
  let offsetMinutes = 0;
  if (zone && zone.toUpperCase() !== 'Z') {
    const sign = zone.startsWith('-') ? -1 : 1;
    const digits = zone.slice(1).replace(':', '');
    offsetMinutes = sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2) || '0'));
  }
  const utc = Date.UTC(Number(y), month - 1, day, Number(h), Number(mi), Number(s));
  const date = new Date(Date.UTC(Number(y), month - 1, day));
  if (date.getUTCMonth() !== month - 1) return NaN;
  return utc - offsetMinutes * 60_000;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** A time stamp as "YYYY-MM-DD HH:MM" in UTC (seconds dropped); unreadable texts unchanged. */
const UTC_STAMP = /^\d{4}-(\d{2})-(\d{2})T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?Z$/;

export function formatStamp(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  // The service's own form (UTC, "Z") needs no date arithmetic.
  const utc = UTC_STAMP.exec(value);
  if (utc && Number(utc[1]) >= 1 && Number(utc[1]) <= 12 && Number(utc[2]) >= 1) {
    if (
      Number(utc[2]) <= 28 &&
      Number(value.slice(11, 13)) < 24 &&
      Number(value.slice(14, 16)) < 60
    ) {
      return `${value.slice(0, 10)} ${value.slice(11, 16)}`;
    }
  }
  const ms = parseStamp(value);
  if (Number.isNaN(ms)) return value;
  const t = new Date(ms);
  return (
    `${pad(t.getUTCFullYear(), 4)}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())} ` +
    `${pad(t.getUTCHours())}:${pad(t.getUTCMinutes())}`
  );
}

/** The greatest formatted stamp of the rows by plain text order; rows without one never win. */
export function latestStamp(rows: readonly StockRow[]): string {
  let latest = '';
  for (const row of rows) {
    const stamp = formatStamp(row.updated_at);
    if (stamp > latest) latest = stamp;
  }
  return latest;
}

/** Who holds a row: the clan's name for clan stock, else the member's name or e-mail. */
export function ownerLabel(row: StockRow, clanName: string): string {
  if (row.owner_type === 'org') return clanName;
  if (row.owner_name !== null && row.owner_name !== undefined) return row.owner_name;
  return row.owner_email ?? '';
}
