import { describe, expect, it } from 'vitest';
import { movedCell } from './grid-keys';

// A grid of 30 rows by 6 columns, pages of 10 rows.
const move = (row: number, col: number, key: string, ctrlKey = false) =>
  movedCell({ row, col }, { key, ctrlKey }, 30, 6, 10);

describe('movedCell', () => {
  it.each([
    ['ArrowDown', 4, 2, false, { row: 5, col: 2 }],
    ['ArrowUp', 4, 2, false, { row: 3, col: 2 }],
    ['ArrowRight', 4, 2, false, { row: 4, col: 3 }],
    ['ArrowLeft', 4, 2, false, { row: 4, col: 1 }],
    ['ArrowUp', 0, 2, false, { row: 0, col: 2 }],
    ['ArrowDown', 29, 2, false, { row: 29, col: 2 }],
    ['ArrowLeft', 4, 0, false, { row: 4, col: 0 }],
    ['ArrowRight', 4, 5, false, { row: 4, col: 5 }],
    ['Home', 4, 3, false, { row: 4, col: 0 }],
    ['End', 4, 3, false, { row: 4, col: 5 }],
    ['Home', 4, 3, true, { row: 0, col: 0 }],
    ['End', 4, 3, true, { row: 29, col: 5 }],
    ['PageDown', 4, 3, false, { row: 14, col: 3 }],
    ['PageDown', 25, 3, false, { row: 29, col: 3 }],
    ['PageUp', 4, 3, false, { row: 0, col: 3 }],
  ])('%s from row %i, column %i (ctrl %s)', (key, row, col, ctrl, to) => {
    expect(move(row, col, key, ctrl)).toEqual(to);
  });

  it('ignores keys that do not move', () => {
    for (const key of ['Enter', ' ', 'a', 'Tab']) expect(move(4, 2, key)).toBeNull();
  });

  it('brings a position left outside a shrunken grid back inside', () => {
    expect(movedCell({ row: 50, col: 9 }, { key: 'ArrowUp' }, 30, 6, 10)).toEqual({
      row: 28,
      col: 5,
    });
    expect(movedCell({ row: 0, col: 0 }, { key: 'ArrowDown' }, 0, 6, 10)).toBeNull();
  });
});
