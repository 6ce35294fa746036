import { describe, expect, it } from 'vitest';
import { absoluteWhen, stampMillis, whenText } from './history-time';

const now = Date.parse('2026-12-17T12:00:00Z');

describe('whenText', () => {
  it.each([
    ['2026-12-17T12:00:00Z', 'en', 'now'],
    ['2026-12-17T11:59:30Z', 'en', 'now'],
    ['2026-12-17T12:00:40Z', 'en', 'now'],
    ['2026-12-17T11:59:00Z', 'en', '1 minute ago'],
    ['2026-12-17T11:15:10Z', 'en', '44 minutes ago'],
    ['2026-12-17T11:00:00Z', 'en', '1 hour ago'],
    ['2026-12-16T12:00:01Z', 'en', '23 hours ago'],
    ['2026-12-17T11:15:10Z', 'es', 'hace 44 minutos'],
    ['2026-12-17T09:00:00+00:00', 'es', 'hace 3 horas'],
    ['2026-12-17T13:00:00+02:00', 'en', '1 hour ago'],
  ])('%s in %s reads %j', (stamp, locale, text) => {
    expect(whenText(stamp, now, locale, 'UTC')).toBe(text);
  });

  it('gives the date and time from one day back and for stamps well ahead', () => {
    expect(whenText('2026-12-16T12:00:00Z', now, 'en', 'UTC')).toBe('Dec 16, 2026, 12:00 PM');
    expect(whenText('2026-12-16T12:00:00Z', now, 'es', 'UTC')).toBe(
      absoluteWhen('2026-12-16T12:00:00Z', 'es', 'UTC'),
    );
    expect(whenText('2026-12-17T12:05:00Z', now, 'en', 'UTC')).toBe('Dec 17, 2026, 12:05 PM');
  });

  it('follows the time zone for the date and time', () => {
    expect(absoluteWhen('2026-12-01T23:30:00Z', 'en', 'Europe/Madrid')).toBe(
      'Dec 2, 2026, 12:30 AM',
    );
  });

  it('shows an unreadable stamp as it came', () => {
    for (const stamp of ['', 'yesterday', '2026-12-17', '2026-12-17 12:00:00']) {
      expect(stampMillis(stamp)).toBeNaN();
      expect(whenText(stamp, now, 'en')).toBe(stamp);
      expect(absoluteWhen(stamp, 'en')).toBe(stamp);
    }
  });
});
