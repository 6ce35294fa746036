// Figures for the inventory's derived values: filtering, building the tree
// and listing the visible rows. Run: cd ui && npx vitest bench --run pages/inventory
import { bench, describe } from 'vitest';
import type { StockRow } from '../../api';
import { DEFAULT_FILTERS, filterRows } from './inventory-filters';
import { buildInventoryTree, visibleNodes, type InventoryNode } from './inventory-tree';
import { generatedStock } from '../../test/generated-stock';

const collator = new Intl.Collator('en');

function allKeys(nodes: readonly InventoryNode[], into = new Set<string>()) {
  for (const node of nodes) {
    if (node.key !== undefined) into.add(node.key);
    allKeys(node.children, into);
  }
  return into;
}

function derive(rows: readonly StockRow[], search: string, expandAll: boolean) {
  const filtered = filterRows(rows, { ...DEFAULT_FILTERS, search }, 'Red Fleet');
  const tree = buildInventoryTree(filtered, 'Red Fleet', collator);
  return visibleNodes(tree, expandAll ? allKeys(tree) : new Set()).length;
}

for (const size of [1_000, 10_000, 100_000]) {
  const rows = generatedStock(size);
  describe(`${size} rows`, () => {
    bench('filter + tree + visible rows, collapsed', () => {
      derive(rows, '', false);
    });
    bench('filter + tree + visible rows, all expanded', () => {
      derive(rows, '', true);
    });
    bench('search "ium" + tree + visible rows', () => {
      derive(rows, 'ium', false);
    });
  });
}
