import type { StockRow } from '../../api';
import { decimalAmount, formatAmount, wholeAmount } from './amount';
import { isGem } from './material-types';
import { capitalizeName, formatStamp, ownerLabel } from './stock-text';

export type ColumnKey =
  | 'nombre'
  | 'tipo'
  | 'calidad'
  | 'cantidad'
  | 'scu'
  | 'cscu'
  | 'ubicacion'
  | 'propietario'
  | 'updated';

export type NodeCells = Partial<Record<ColumnKey, string>>;

export interface InventoryNode {
  iid: string;
  key?: string;
  level: 0 | 1 | 2 | 3;
  isLeaf: boolean;
  values: NodeCells;
  tips: NodeCells;
  children: InventoryNode[];
  row?: StockRow;
}

export interface Summary {
  text: string;
  tip?: string;
}

/** One column over many rows: empty, the one distinct text, or "(N)" with the texts as a tip. */
export function distinctSummary(texts: readonly string[], collator: Intl.Collator): Summary {
  const seen = new Set<string>();
  for (const raw of texts) {
    const text = raw.trim();
    if (text !== '') seen.add(text);
  }
  if (seen.size === 0) return { text: '' };
  if (seen.size === 1) return { text: seen.values().next().value as string };
  return { text: `(${seen.size})`, tip: [...seen].sort(collator.compare).join('\n') };
}

/** Group totals: whole units for gems, SCU (and cSCU when used) otherwise. */
export function sumAmounts(rows: readonly StockRow[], type: string, usesCscu: boolean): NodeCells {
  if (isGem(type)) {
    let units = 0;
    for (const row of rows) units += wholeAmount(row.quantity);
    return { cantidad: formatAmount(units) };
  }
  let scu = 0;
  let cscu = 0;
  for (const row of rows) {
    scu += decimalAmount(row.scu);
    if (usesCscu) cscu += decimalAmount(row.cscu);
  }
  return usesCscu
    ? { scu: formatAmount(scu), cscu: formatAmount(cscu) }
    : { scu: formatAmount(scu) };
}

/** Text of a row's quality for keys and grouping: "750", or empty when absent. */
export function qualityText(row: StockRow): string {
  return row.quality === null || row.quality === undefined ? '' : String(row.quality);
}

// Per-row texts worked out once, so that each level only reads them.
interface Prepared {
  row: StockRow;
  quality: string;
  location: string;
  owner: string;
  stamp: string;
}

function groupBy(items: readonly Prepared[], keyOf: (p: Prepared) => string) {
  const groups = new Map<string, Prepared[]>();
  for (const item of items) {
    const key = keyOf(item);
    const list = groups.get(key);
    if (list) list.push(item);
    else groups.set(key, [item]);
  }
  return [...groups];
}

function latestOf(items: readonly Prepared[]): string {
  let latest = '';
  for (const item of items) if (item.stamp > latest) latest = item.stamp;
  return latest;
}

interface GroupContext {
  name: string;
  type: string;
  usesCscu: boolean;
  collator: Intl.Collator;
}

function summaryCells(
  items: readonly Prepared[],
  columns: readonly ('calidad' | 'ubicacion' | 'propietario')[],
  ctx: GroupContext,
  values: NodeCells,
  tips: NodeCells,
) {
  for (const column of columns) {
    const texts = items.map((p) =>
      column === 'calidad' ? p.quality : column === 'ubicacion' ? p.location : p.owner,
    );
    const summary = distinctSummary(texts, ctx.collator);
    values[column] = summary.text;
    if (summary.tip !== undefined) tips[column] = summary.tip;
  }
}

function leafNode(item: Prepared, ctx: GroupContext): InventoryNode {
  const { row } = item;
  const values: NodeCells = { propietario: item.owner, updated: item.stamp };
  if (isGem(ctx.type)) values.cantidad = formatAmount(row.quantity);
  else {
    values.scu = formatAmount(row.scu);
    if (ctx.usesCscu) values.cscu = formatAmount(row.cscu);
  }
  return { iid: row.id, level: 3, isLeaf: true, values, tips: {}, children: [], row };
}

function locationNodes(items: readonly Prepared[], quality: string, ctx: GroupContext) {
  const groups = groupBy(items, (p) => p.location).map(([location, list]) => ({
    location,
    sortKey: location.toLowerCase(),
    list,
  }));
  groups.sort((a, b) => {
    if (a.location === '' || b.location === '')
      return a.location === '' ? (b.location === '' ? 0 : -1) : 1;
    return ctx.collator.compare(a.sortKey, b.sortKey);
  });
  return groups.map(({ location, list }): InventoryNode => {
    const key = `u|${ctx.name}|${quality}|${location}`;
    const values: NodeCells = { ubicacion: location };
    const tips: NodeCells = {};
    summaryCells(list, ['propietario'], ctx, values, tips);
    values.updated = latestOf(list);
    Object.assign(
      values,
      sumAmounts(
        list.map((p) => p.row),
        ctx.type,
        ctx.usesCscu,
      ),
    );
    const children = list.map((p) => leafNode(p, ctx));
    return { iid: key, key, level: 2, isLeaf: false, values, tips, children };
  });
}

function qualityNodes(items: readonly Prepared[], ctx: GroupContext) {
  const groups = groupBy(items, (p) => p.quality).map(([quality, list]) => ({
    quality,
    order: decimalAmount(quality),
    list,
  }));
  groups.sort((a, b) => a.order - b.order);
  return groups.map(({ quality, list }): InventoryNode => {
    const key = `q|${ctx.name}|${quality}`;
    const values: NodeCells = { calidad: quality };
    const tips: NodeCells = {};
    summaryCells(list, ['ubicacion', 'propietario'], ctx, values, tips);
    values.updated = latestOf(list);
    Object.assign(
      values,
      sumAmounts(
        list.map((p) => p.row),
        ctx.type,
        ctx.usesCscu,
      ),
    );
    return {
      iid: key,
      key,
      level: 1,
      isLeaf: false,
      values,
      tips,
      children: locationNodes(list, quality, ctx),
    };
  });
}

/**
 * The filtered rows as a tree: item name, quality, location, then one leaf per
 * row. Group order is locale-aware on the lower-cased name and stable, so
 * names differing only in case stay apart in the order they first appear.
 */
export function buildInventoryTree(
  rows: readonly StockRow[],
  clanName: string,
  collator: Intl.Collator,
): InventoryNode[] {
  const prepared: Prepared[] = rows.map((row) => ({
    row,
    quality: qualityText(row),
    location: row.location_name ?? '',
    owner: ownerLabel(row, clanName),
    stamp: formatStamp(row.updated_at),
  }));
  const groups = groupBy(prepared, (p) => p.row.item_name).map(([name, list]) => ({
    name,
    sortKey: name.toLowerCase(),
    list,
  }));
  groups.sort((a, b) => collator.compare(a.sortKey, b.sortKey));
  return groups.map(({ name, list }): InventoryNode => {
    const first = list[0].row;
    const ctx: GroupContext = {
      name,
      type: first.material_type ?? '',
      usesCscu: Boolean(first.uses_cscu),
      collator,
    };
    const key = `n|${name}`;
    const values: NodeCells = { nombre: capitalizeName(name), tipo: ctx.type };
    const tips: NodeCells = {};
    summaryCells(list, ['calidad', 'ubicacion', 'propietario'], ctx, values, tips);
    values.updated = latestOf(list);
    Object.assign(
      values,
      sumAmounts(
        list.map((p) => p.row),
        ctx.type,
        ctx.usesCscu,
      ),
    );
    return {
      iid: key,
      key,
      level: 0,
      isLeaf: false,
      values,
      tips,
      children: qualityNodes(list, ctx),
    };
  });
}

/** The table's rows in pre-order: a node's children only while its key is expanded. */
export function visibleNodes(
  roots: readonly InventoryNode[],
  expanded: ReadonlySet<string>,
): InventoryNode[] {
  const out: InventoryNode[] = [];
  const walk = (nodes: readonly InventoryNode[]) => {
    for (const node of nodes) {
      out.push(node);
      if (node.key !== undefined && expanded.has(node.key)) walk(node.children);
    }
  };
  walk(roots);
  return out;
}
