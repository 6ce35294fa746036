import { describe, expect, it } from 'vitest';
import { rowWindow } from '../row-window';
import { columnView } from './column-window';

// 100 member columns of 64 px after fixed columns ending at 640 px, in an
// area 1000 px wide whose left 340 px the pinned result column covers.
const shown = (scrollLeft: number, overscan = 0) => {
  const view = columnView(scrollLeft, 1000, 640, 340);
  return rowWindow(100, view.scrolledPast, view.viewport, 64, { threshold: 24, overscan });
};

describe('columnView', () => {
  it.each([
    ['at the left, the columns beside the fixed ones', 0, 0, { start: 0, end: 11 }],
    ['scrolled, none hidden under the pinned column', 3000, 0, { start: 42, end: 53 }],
    ['scrolled to a column edge under the pin', 300 + 64 * 10, 0, { start: 10, end: 21 }],
    ['with margins either side', 3000, 4, { start: 38, end: 57 }],
    ['at the far right', 100 * 64 + 640 - 1000, 0, { start: 89, end: 100 }],
  ])('renders %s', (_, scrollLeft, overscan, range) => {
    expect(shown(scrollLeft, overscan)).toEqual(range);
  });

  it('leaves no width when the pinned column fills the area', () => {
    expect(columnView(0, 300, 640, 340)).toEqual({ scrolledPast: -300, viewport: 0 });
  });
});
