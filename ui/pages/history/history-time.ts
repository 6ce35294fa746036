// When a stock change happened, in the reader's language: relative within
// the last day ("5 minutes ago"), a date and time before that.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** A stamp's instant in milliseconds, or NaN when it is not an RFC 3339 date-time. */
export function stampMillis(stamp: string): number {
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/i.test(stamp)) {
    return NaN;
  }
  return Date.parse(stamp);
}

/** The full date and time of a stamp in the locale; the stamp itself when unreadable. */
export function absoluteWhen(stamp: string, locale: string, timeZone?: string): string {
  const ms = stampMillis(stamp);
  if (Number.isNaN(ms)) return stamp;
  return new Intl.DateTimeFormat(locale, {
    dateStyle: 'medium',
    timeStyle: 'short',
    timeZone,
  }).format(ms);
}

/**
 * The table's "when": under a minute old (or up to a minute ahead, a clock a
 * little off) "now"; minutes, then hours, up to a day; the full date and time
 * from a day on, or further ahead.
 */
export function whenText(stamp: string, now: number, locale: string, timeZone?: string): string {
  const ms = stampMillis(stamp);
  if (Number.isNaN(ms)) return stamp;
  const age = now - ms;
  if (age < -MINUTE || age >= DAY) return absoluteWhen(stamp, locale, timeZone);
  const relative = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  if (age < MINUTE) return relative.format(0, 'second');
  if (age < HOUR) return relative.format(-Math.floor(age / MINUTE), 'minute');
  return relative.format(-Math.floor(age / HOUR), 'hour');
}
