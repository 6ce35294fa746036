// Moving the focus through a grid of cells with the keyboard, as the ARIA
// grid pattern describes it: arrows by one cell, Home/End to the ends of the
// row (with Ctrl of the grid), PageUp/PageDown by a page of rows.

export interface CellPosition {
  row: number;
  col: number;
}

export interface GridKey {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
}

const clamp = (value: number, last: number) => Math.min(Math.max(value, 0), last);

/**
 * Where the focus goes from `at` on `key` in a grid of `rows` by `cols`
 * cells; null when the key does not move the focus.
 */
export function movedCell(
  at: CellPosition,
  { key, ctrlKey = false, metaKey = false }: GridKey,
  rows: number,
  cols: number,
  pageRows: number,
): CellPosition | null {
  if (rows <= 0 || cols <= 0) return null;
  const lastRow = rows - 1;
  const lastCol = cols - 1;
  const row = clamp(at.row, lastRow);
  const col = clamp(at.col, lastCol);
  const wholeGrid = ctrlKey || metaKey;
  switch (key) {
    case 'ArrowUp':
      return { row: clamp(row - 1, lastRow), col };
    case 'ArrowDown':
      return { row: clamp(row + 1, lastRow), col };
    case 'ArrowLeft':
      return { row, col: clamp(col - 1, lastCol) };
    case 'ArrowRight':
      return { row, col: clamp(col + 1, lastCol) };
    case 'Home':
      return { row: wholeGrid ? 0 : row, col: 0 };
    case 'End':
      return { row: wholeGrid ? lastRow : row, col: lastCol };
    case 'PageUp':
      return { row: clamp(row - Math.max(1, pageRows), lastRow), col };
    case 'PageDown':
      return { row: clamp(row + Math.max(1, pageRows), lastRow), col };
    default:
      return null;
  }
}
