// Amounts arrive as numbers or numeric texts, possibly with a comma as the
// decimal point; every reader below shares one parsing rule.

const LEADING_NUMBER = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;

/** The longest leading decimal number of a text (first comma read as a point), or NaN. */
export function readDecimal(value: unknown): number {
  // A number reads back as itself from its own text; skip the round trip.
  if (typeof value === 'number') return Number.isFinite(value) ? value : NaN;
  const text = value === null || value === undefined ? '' : String(value);
  const match = LEADING_NUMBER.exec(text.replace(',', '.'));
  return match ? Number(match[1]) : NaN;
}

/** The amount truncated toward zero; 0 when nothing is readable. */
export function wholeAmount(value: unknown): number {
  const n = readDecimal(value);
  return Number.isNaN(n) ? 0 : Math.trunc(n) + 0;
}

/** The amount as read; 0 when nothing is readable. */
export function decimalAmount(value: unknown): number {
  const n = readDecimal(value);
  return Number.isNaN(n) ? 0 : n;
}

/**
 * Display text of an amount: at most two decimals, no trailing zeros, a point
 * as separator. toFixed rounds the exact binary value, so 1.005 (stored a
 * little below) gives 1 while a true tie such as 0.125 goes away from zero.
 */
export function formatAmount(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  const n = readDecimal(value);
  if (Number.isNaN(n)) return String(value);
  return decimalText(n);
}

/** A number as amounts show it: whole numbers without a point, others to two decimals, no trailing zeros. */
export function decimalText(n: number): string {
  // Plain digits also from 1e21 on, where a number's own text turns exponential.
  if (Number.isInteger(n)) return BigInt(n).toString();
  if (!Number.isFinite(n)) return String(n);
  return String(toCents(n));
}

/** `n` rounded to two decimals exactly as toFixed(2) rounds it, as a number. */
function toCents(n: number): number {
  // Scaling by 100 is off by far less than 1e-6 below a million, so unless
  // the scaled value lies that close to a half cent it rounds the same way
  // the exact value would; toFixed settles the near ties and the large values.
  if (Math.abs(n) < 1e6) {
    const scaled = n * 100;
    if (Math.abs(Math.abs(scaled - Math.trunc(scaled)) - 0.5) > 1e-6) {
      return Math.round(scaled) / 100;
    }
  }
  return Number(n.toFixed(2));
}
