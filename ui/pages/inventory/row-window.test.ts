import { describe, expect, it } from 'vitest';
import { rowWindow, WINDOW_THRESHOLD } from './row-window';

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
