import { describe, expect, it } from 'vitest';
import { rowSpans, rowWindow, WINDOW_THRESHOLD } from './row-window';

describe('rowWindow', () => {
  it.each([
    ['a short table whole', WINDOW_THRESHOLD, 5000, 600, 30, { start: 0, end: WINDOW_THRESHOLD }],
    ['the top of a long table', 10_000, -200, 600, 30, { start: 0, end: 60 }],
    ['the middle with a margin', 10_000, 3000, 600, 30, { start: 60, end: 160 }],
    ['the end of the list', 1000, 1_000_000, 600, 30, { start: 940, end: 1000 }],
    ['a zero row height falls back', 1000, 0, 340, 0, { start: 0, end: 50 }],
  ])('renders %s', (_, count, past, height, rowHeight, range) => {
    expect(rowWindow(count, past, height, rowHeight)).toEqual(range);
  });

  it.each([
    ['whole up to its own threshold', 80, 900, { start: 0, end: 80 }],
    ['windowed past it, with its own margin', 81, 900, { start: 20, end: 60 }],
    ['to the very end', 200, 1_000_000, { start: 170, end: 200 }],
  ])('a table with narrower settings renders %s', (_, count, past, range) => {
    expect(rowWindow(count, past, 600, 30, { threshold: 80, overscan: 10 })).toEqual(range);
  });
});

describe('rowSpans', () => {
  it.each([
    [
      'the window alone',
      100,
      { start: 20, end: 40 },
      undefined,
      [{ gap: 20 }, { start: 20, end: 40 }, { gap: 60 }],
    ],
    [
      'a kept row inside the window changes nothing',
      100,
      { start: 20, end: 40 },
      25,
      [{ gap: 20 }, { start: 20, end: 40 }, { gap: 60 }],
    ],
    [
      'a kept row above the window',
      100,
      { start: 20, end: 40 },
      5,
      [{ gap: 5 }, { start: 5, end: 6 }, { gap: 14 }, { start: 20, end: 40 }, { gap: 60 }],
    ],
    [
      'a kept row just below the window',
      100,
      { start: 20, end: 40 },
      40,
      [{ gap: 20 }, { start: 20, end: 40 }, { start: 40, end: 41 }, { gap: 59 }],
    ],
    [
      'the last row kept',
      100,
      { start: 0, end: 40 },
      99,
      [{ start: 0, end: 40 }, { gap: 59 }, { start: 99, end: 100 }],
    ],
    [
      'a kept index past the end is ignored',
      10,
      { start: 0, end: 10 },
      12,
      [{ start: 0, end: 10 }],
    ],
    ['an empty table', 0, { start: 0, end: 0 }, 0, []],
  ])('lays out %s', (_, count, window, keep, spans) => {
    expect(rowSpans(count, window, keep)).toEqual(spans);
  });
});
