import { describe, expect, it } from 'vitest';
import { PAGE_ROWS, treeKeyAction, type TreeKeyNode } from './tree-keys';

// Quantanium (open) > 500 (open) > Area18 (closed) ; Quantanium > 750 (closed) ; Hadanite (closed)
// plus a leaf under an open location group.
const group = (level: number, key: string): TreeKeyNode => ({ level, isLeaf: false, key });
const leaf: TreeKeyNode = { level: 3, isLeaf: true };
const NODES: TreeKeyNode[] = [
  group(0, 'n|Q'), // 0
  group(1, 'q|Q|500'), // 1
  group(2, 'u|Q|500|Area18'), // 2
  leaf, // 3
  group(1, 'q|Q|750'), // 4
  group(0, 'n|H'), // 5
];
const OPEN = new Set(['n|Q', 'q|Q|500', 'u|Q|500|Area18']);
const act = (index: number, key: string) => treeKeyAction(NODES, index, key, (k) => OPEN.has(k));

describe('treeKeyAction', () => {
  it.each([
    ['Down moves to the next row', 0, 'ArrowDown', { kind: 'move', index: 1 }],
    ['Down on the last row stays', 5, 'ArrowDown', null],
    ['Up moves to the row above', 3, 'ArrowUp', { kind: 'move', index: 2 }],
    ['Up on the first row stays', 0, 'ArrowUp', null],
    ['Home goes to the first row', 4, 'Home', { kind: 'move', index: 0 }],
    ['End goes to the last row', 1, 'End', { kind: 'move', index: 5 }],
    ['PageDown stops at the last row', 2, 'PageDown', { kind: 'move', index: 5 }],
    ['PageUp stops at the first row', 4, 'PageUp', { kind: 'move', index: 0 }],
    ['Right opens a closed group', 4, 'ArrowRight', { kind: 'toggle', key: 'q|Q|750' }],
    ['Right steps into an open group', 1, 'ArrowRight', { kind: 'move', index: 2 }],
    ['Right on a leaf does nothing', 3, 'ArrowRight', null],
    ['Left closes an open group', 0, 'ArrowLeft', { kind: 'toggle', key: 'n|Q' }],
    ['Left on a leaf goes to its group', 3, 'ArrowLeft', { kind: 'move', index: 2 }],
    ['Left on a closed group goes to its parent', 4, 'ArrowLeft', { kind: 'move', index: 0 }],
    ['Left on a closed top group does nothing', 5, 'ArrowLeft', null],
    ['Enter opens a leaf', 3, 'Enter', { kind: 'open', index: 3 }],
    ['Enter toggles a group', 5, 'Enter', { kind: 'toggle', key: 'n|H' }],
    ['Space selects the focused row', 2, ' ', { kind: 'select', index: 2 }],
    ['Tab is left to the browser', 2, 'Tab', null],
    ['a letter is left to the browser', 2, 'a', null],
  ] as const)('%s', (_, index, key, action) => {
    expect(act(index, key)).toEqual(action);
  });

  it('Right on an open group whose children are filtered away does nothing', () => {
    const nodes = [group(0, 'n|A'), group(0, 'n|B')];
    expect(treeKeyAction(nodes, 0, 'ArrowRight', () => true)).toBeNull();
  });

  it('pages move by a fixed number of rows in a long list', () => {
    const long = Array.from({ length: 40 }, () => leaf);
    expect(treeKeyAction(long, 5, 'PageDown', () => false)).toEqual({
      kind: 'move',
      index: 5 + PAGE_ROWS,
    });
    expect(treeKeyAction(long, 25, 'PageUp', () => false)).toEqual({
      kind: 'move',
      index: 25 - PAGE_ROWS,
    });
  });

  it('a row that is not there does nothing', () => {
    expect(act(9, 'ArrowDown')).toBeNull();
    expect(treeKeyAction([], 0, 'Home', () => false)).toBeNull();
  });
});
