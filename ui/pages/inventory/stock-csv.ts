// The inventory's rows as the service's stock.csv writes them (RFC 4180,
// UTF-8 with a byte-order mark, CRLF), so a file saved from the page and one
// downloaded from the service read the same in a spreadsheet and import alike.
import type { Amount, StockRow } from '../../api';

export const BYTE_ORDER_MARK = '\uFEFF';

export const STOCK_CSV_COLUMNS = [
  'id',
  'item_id',
  'item',
  'category',
  'owner_type',
  'owner_membership_id',
  'owner_email',
  'owner_name',
  'quality',
  'scu',
  'cscu',
  'units',
  'location',
  'updated_at',
] as const;

/** First characters that make a spreadsheet run a cell as a formula. */
const FORMULA_START = /^[=+\-@\t\r]/;

/**
 * One cell: a formula start (and an apostrophe already in front, so reading
 * gives it back) gets a leading apostrophe; a comma, quote or line break
 * quotes the cell with inner quotes doubled.
 */
export function csvCell(value: string): string {
  const text = FORMULA_START.test(value) || value.startsWith("'") ? `'${value}` : value;
  if (!/[",\r\n]/.test(text)) return text;
  return `"${text.replaceAll('"', '""')}"`;
}

/** One line of cells, CRLF included. */
export function csvLine(cells: readonly string[]): string {
  return `${cells.map(csvCell).join(',')}\r\n`;
}

function text(value: string | null | undefined): string {
  return value ?? '';
}

/** An amount as stored: a number's own text, a numeric text as it came, "" when absent. */
function amount(value: Amount | null | undefined): string {
  if (value === null || value === undefined) return '';
  return String(value);
}

/** The rows, in the order given, under the export's header line. */
export function stockCsv(rows: readonly StockRow[]): string {
  const lines = rows.map((row) =>
    csvLine([
      row.id,
      row.catalog_item_id,
      row.item_name,
      row.category,
      row.owner_type,
      text(row.owner_membership_id),
      text(row.owner_email),
      text(row.owner_name),
      row.quality === null || row.quality === undefined ? '' : String(row.quality),
      amount(row.scu),
      amount(row.cscu),
      amount(row.quantity),
      text(row.location_name),
      text(row.updated_at),
    ]),
  );
  return BYTE_ORDER_MARK + csvLine(STOCK_CSV_COLUMNS) + lines.join('');
}

/**
 * "<clan>-stock-<YYYY-MM-DD>.csv" with the day in UTC, as the service names
 * its download: every run of characters other than ASCII letters, digits,
 * "-", "_" and "." becomes one dash; dashes and dots at the ends go; "clan"
 * when nothing is left.
 */
export function stockCsvFileName(clanName: string, now: Date): string {
  let name = '';
  for (const c of clanName) {
    if (/^[0-9A-Za-z._-]$/.test(c)) name += c;
    else if (name !== '' && !name.endsWith('-')) name += '-';
  }
  name = name.replace(/[-.]+$/, '').replace(/^[-.]+/, '');
  return `${name || 'clan'}-stock-${now.toISOString().slice(0, 10)}.csv`;
}
