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
  ])('%s', (_, count, start, end, keep, segments) => {
    expect(windowSegments(count, { start, end }, keep)).toEqual(segments);
  });
});
