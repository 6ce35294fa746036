import type { StockRow } from '../../api';

/** First character upper case, the rest lower case. */
export function capitalizeName(name: string): string {
  if (name === '') return '';
  const [first, ...rest] = Array.from(name);
  return first.toUpperCase() + rest.join('').toLowerCase();
}

const ISO_STAMP =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

/** Minutes east of UTC of a zone text ("Z", "+02", "-0130", "+05:45"), or NaN beyond ±23:59. */
function zoneOffsetMinutes(zone: string | undefined): number {
  // The service writes UTC; a stamp without a zone is read as UTC too.
  if (!zone || zone.toUpperCase() === 'Z') return 0;
  const sign = zone.startsWith('-') ? -1 : 1;
  const digits = zone.slice(1).replace(':', '');
  const hours = Number(digits.slice(0, 2));
  const minutes = Number(digits.slice(2) || '0');
  if (hours > 23 || minutes > 59) return NaN;
  return sign * (hours * 60 + minutes);
}

/** The instant of an ISO 8601 date-time in milliseconds, or NaN when it names none. */
function parseStamp(text: string): number {
  const m = ISO_STAMP.exec(text.trim());
  if (!m) return NaN;
  const [, y, mo, d, h = '00', mi = '00', s = '00', fraction = '', zone] = m;
  const [year, month, day] = [Number(y), Number(mo), Number(d)];
  const [hour, minute, second] = [Number(h), Number(mi), Number(s)];
  // 24:00 (nothing after it) is the end of the day; any other hour past 23 is no time.
  const endOfDay = hour === 24 && minute === 0 && second === 0 && !/[1-9]/.test(fraction);
  if (month < 1 || month > 12 || day < 1 || minute > 59 || second > 59) return NaN;
  if (hour > 23 && !endOfDay) return NaN;
  const offset = zoneOffsetMinutes(zone);
  if (Number.isNaN(offset)) return NaN;
  const date = new Date(0);
  // setUTCFullYear, unlike Date.UTC, keeps the years 0 to 99 as they are.
  date.setUTCFullYear(year, month - 1, day);
  if (date.getUTCMonth() !== month - 1) return NaN;
  date.setUTCHours(hour, minute, second, 0);
  return date.getTime() - offset * 60_000;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The service's own form (UTC, "Z"), which needs no date arithmetic when plainly valid. */
const UTC_STAMP = /^\d{4}-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?Z$/;

/** A time stamp as "YYYY-MM-DD HH:MM" in UTC (seconds dropped); unreadable texts unchanged. */
export function formatStamp(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  const utc = UTC_STAMP.exec(value);
  if (utc) {
    const [month, day, hour, minute, second] = utc.slice(1).map((part = '0') => Number(part));
    if (month >= 1 && month <= 12 && day >= 1 && day <= 28 && hour < 24) {
      if (minute < 60 && second < 60) return `${value.slice(0, 10)} ${value.slice(11, 16)}`;
    }
  }
  const ms = parseStamp(value);
  if (Number.isNaN(ms)) return value;
  const t = new Date(ms);
  const year = t.getUTCFullYear();
  // A stamp shifted before year 0 or past 9999 has no YYYY form: shown as it came.
  if (year < 0 || year > 9999) return value;
  return (
    `${pad(year, 4)}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())} ` +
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
