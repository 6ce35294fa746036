import { describe, expect, it } from 'vitest';
import { formatDuration } from './duration';

describe('formatDuration', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    [0, '—'],
    [Number.NaN, '—'],
    [30, '1m'],
    [29, '0m'],
    [89, '1m'],
    [90, '2m'],
    [45 * 60, '45m'],
    [3599, '60m'],
    [3600, '1h 0m'],
    [65 * 60, '1h 5m'],
    [3600 + 29, '1h 0m'],
    [3600 + 30, '1h 1m'],
    [2 * 3600 + 59 * 60 + 59, '2h 60m'],
    [26 * 3600, '26h 0m'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
