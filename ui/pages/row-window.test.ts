import { describe, expect, it } from 'vitest';
import { rowWindow, windowSegments, WINDOW_THRESHOLD } from './row-window';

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

describe('windowSegments', () => {
  it.each([
    [
      'the window alone',
      1000,
      100,
      200,
      -1,
      [{ gap: 100 }, { start: 100, end: 200 }, { gap: 800 }],
    ],
    [
      'a kept row inside the window adds nothing',
      1000,
      100,
      200,
      150,
      [{ gap: 100 }, { start: 100, end: 200 }, { gap: 800 }],
    ],
    [
      'a kept row above the window',
      1000,
      100,
      200,
      7,
      [{ gap: 7 }, { start: 7, end: 8 }, { gap: 92 }, { start: 100, end: 200 }, { gap: 800 }],
    ],
    [
      'a kept row below the window',
      1000,
      0,
      100,
      999,
      [{ start: 0, end: 100 }, { gap: 899 }, { start: 999, end: 1000 }],
    ],
    [
      'a kept row right after the window',
      1000,
      0,
      100,
      100,
      [{ start: 0, end: 100 }, { start: 100, end: 101 }, { gap: 899 }],
    ],
    ['a short table whole', 20, 0, 20, 3, [{ start: 0, end: 20 }]],
    ['a kept index past the end is ignored', 10, 0, 10, 12, [{ start: 0, end: 10 }]],
    ['an empty table', 0, 0, 0, 0, []],
  ])('%s', (_, count, start, end, keep, segments) => {
    expect(windowSegments(count, { start, end }, keep)).toEqual(segments);
  });
});
