// What a key does in the stock tree table (the tree-grid keyboard pattern):
// a pure function of the visible rows, the focused row and the key.

/** What the table needs to know of a visible row. */
export interface TreeKeyNode {
  level: number;
  isLeaf: boolean;
  /** Expansion key of a group; none for leaves. */
  key?: string;
}

export type TreeKeyAction =
  /** Move the focus, and the selection with it, to this row. */
  | { kind: 'move'; index: number }
  /** Open or close this group. */
  | { kind: 'toggle'; key: string }
  /** Open the leaf as a double click would. */
  | { kind: 'open'; index: number }
  /** Select the focused row without moving. */
  | { kind: 'select'; index: number };

/** Rows that PageUp and PageDown jump over. */
export const PAGE_ROWS = 10;

function parentIndex(nodes: readonly TreeKeyNode[], index: number): number {
  const level = nodes[index].level;
  for (let i = index - 1; i >= 0; i--) if (nodes[i].level < level) return i;
  return -1;
}

function moveTo(nodes: readonly TreeKeyNode[], index: number, to: number): TreeKeyAction | null {
  const clamped = Math.min(Math.max(to, 0), nodes.length - 1);
  return clamped === index ? null : { kind: 'move', index: clamped };
}

/**
 * The action for `key` pressed on row `index`; null when the key means
 * nothing there (and the browser may keep its own meaning, such as Tab).
 * Up/Down, Home/End and PageUp/PageDown move; Right opens a closed group or
 * steps into an open one; Left closes an open group or steps out to the
 * parent; Enter opens a leaf or toggles a group, as a double click does;
 * Space selects.
 */
export function treeKeyAction(
  nodes: readonly TreeKeyNode[],
  index: number,
  key: string,
  isOpen: (groupKey: string) => boolean,
): TreeKeyAction | null {
  const node = nodes[index];
  if (!node) return null;
  const open = node.key !== undefined && isOpen(node.key);
  switch (key) {
    case 'ArrowDown':
      return moveTo(nodes, index, index + 1);
    case 'ArrowUp':
      return moveTo(nodes, index, index - 1);
    case 'Home':
      return moveTo(nodes, index, 0);
    case 'End':
      return moveTo(nodes, index, nodes.length - 1);
    case 'PageDown':
      return moveTo(nodes, index, index + PAGE_ROWS);
    case 'PageUp':
      return moveTo(nodes, index, index - PAGE_ROWS);
    case 'ArrowRight':
      if (node.isLeaf || node.key === undefined) return null;
      if (!open) return { kind: 'toggle', key: node.key };
      return nodes[index + 1]?.level > node.level ? { kind: 'move', index: index + 1 } : null;
    case 'ArrowLeft': {
      if (open && node.key !== undefined) return { kind: 'toggle', key: node.key };
      const parent = parentIndex(nodes, index);
      return parent < 0 ? null : { kind: 'move', index: parent };
    }
    case 'Enter':
      if (node.isLeaf) return { kind: 'open', index };
      return node.key === undefined ? null : { kind: 'toggle', key: node.key };
    case ' ':
      return { kind: 'select', index };
    default:
      return null;
  }
}
