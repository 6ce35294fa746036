// Figures for the inventory's derived values: filtering, building the tree
// and listing the visible rows, rebuilt in full and, as the page does, from
// an index built once per rows with only a filter changing.
// Run: cd ui && npx vitest bench --run pages/inventory/inventory-logic.bench.ts
import { bench, describe } from 'vitest';
import type { StockRow } from '../../api';
import { DEFAULT_FILTERS, filterRows, type InventoryFilters } from './inventory-filters';
import {
  buildInventoryTree,
  filterInventory,
  indexInventory,
  visibleNodes,
  type InventoryIndex,
  type InventoryNode,
} from './inventory-tree';
import { generatedStock } from '../../test/generated-stock';

const collator = new Intl.Collator('en');
const CLAN = 'Red Fleet';

function allKeys(nodes: readonly InventoryNode[], into = new Set<string>()) {
  for (const node of nodes) {
    if (node.key !== undefined) into.add(node.key);
    allKeys(node.children, into);
  }
  return into;
}

function shown(tree: readonly InventoryNode[], expandAll: boolean) {
  return visibleNodes(tree, expandAll ? allKeys(tree) : new Set()).length;
}

function derive(rows: readonly StockRow[], search: string, expandAll: boolean) {
  const filtered = filterRows(rows, { ...DEFAULT_FILTERS, search }, CLAN);
  return shown(buildInventoryTree(filtered, CLAN, collator), expandAll);
}

const CHANGES: [string, Partial<InventoryFilters>][] = [
  ['cleared', {}],
  ['search "ium"', { search: 'ium' }],
  ['owner "Ann"', { owner: 'Ann' }],
  ['location "Lorville"', { location: 'Lorville' }],
  ['quality 200-800', { qualityLow: 200, qualityHigh: 800 }],
];

function change(index: InventoryIndex, filters: Partial<InventoryFilters>, expandAll: boolean) {
  return shown(filterInventory(index, { ...DEFAULT_FILTERS, ...filters }).tree, expandAll);
}

for (const size of [1_000, 10_000, 100_000]) {
  const rows = generatedStock(size);
  describe(`${size} rows, full rebuild`, () => {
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

  describe(`${size} rows, index built once`, () => {
    bench('index + filter + visible rows, collapsed (new rows)', () => {
      change(indexInventory(rows, CLAN, collator), {}, false);
    });
    bench('index + filter + visible rows, all expanded (new rows)', () => {
      change(indexInventory(rows, CLAN, collator), {}, true);
    });
    // One index for the whole run, as the page keeps it while only filters change.
    const index = indexInventory(rows, CLAN, collator);
    for (const [label, filters] of CHANGES) {
      bench(`filter change on a prebuilt tree: ${label}, all expanded`, () => {
        change(index, filters, true);
      });
    }
    bench('filter change on a prebuilt tree: owner "Ann", collapsed', () => {
      change(index, { owner: 'Ann' }, false);
    });
  });
}
