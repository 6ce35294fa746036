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
  return summaryOf(seen, collator);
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

// What the tree needs of a row, worked out once per row object: rows stay the
// same objects until the next load, so filtering again reuses these.
interface RowFacts {
  quality: string;
  location: string;
  /** Trimmed texts, as the summaries count them. */
  qualityShown: string;
  locationShown: string;
  stamp: string;
  units: number;
  scu: number;
  cscu: number;
}

const rowFacts = new WeakMap<StockRow, RowFacts>();

function factsOf(row: StockRow): RowFacts {
  let facts = rowFacts.get(row);
  if (!facts) {
    const quality = qualityText(row);
    const location = row.location_name ?? '';
    facts = {
      quality,
      location,
      qualityShown: quality.trim(),
      locationShown: location.trim(),
      stamp: formatStamp(row.updated_at),
      units: wholeAmount(row.quantity),
      scu: decimalAmount(row.scu),
      cscu: decimalAmount(row.cscu),
    };
    rowFacts.set(row, facts);
  }
  return facts;
}

interface Prepared {
  row: StockRow;
  facts: RowFacts;
  owner: string;
  ownerShown: string;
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

interface GroupContext {
  name: string;
  type: string;
  gem: boolean;
  usesCscu: boolean;
  collator: Intl.Collator;
}

type SummaryColumn = 'calidad' | 'ubicacion' | 'propietario';

function summaryOf(texts: Set<string>, collator: Intl.Collator): Summary {
  if (texts.size === 0) return { text: '' };
  if (texts.size === 1) return { text: texts.values().next().value as string };
  return { text: `(${texts.size})`, tip: [...texts].sort(collator.compare).join('\n') };
}

/** Summaries, latest time and totals of a group, in one pass over its rows. */
function groupCells(
  items: readonly Prepared[],
  columns: readonly SummaryColumn[],
  ctx: GroupContext,
  values: NodeCells,
  tips: NodeCells,
) {
  const quality = new Set<string>();
  const location = new Set<string>();
  const owner = new Set<string>();
  let latest = '';
  let units = 0;
  let scu = 0;
  let cscu = 0;
  for (const { facts, ownerShown } of items) {
    if (facts.qualityShown !== '') quality.add(facts.qualityShown);
    if (facts.locationShown !== '') location.add(facts.locationShown);
    if (ownerShown !== '') owner.add(ownerShown);
    if (facts.stamp > latest) latest = facts.stamp;
    units += facts.units;
    scu += facts.scu;
    cscu += facts.cscu;
  }
  const sets: Record<SummaryColumn, Set<string>> = {
    calidad: quality,
    ubicacion: location,
    propietario: owner,
  };
  for (const column of columns) {
    const summary = summaryOf(sets[column], ctx.collator);
    values[column] = summary.text;
    if (summary.tip !== undefined) tips[column] = summary.tip;
  }
  values.updated = latest;
  if (ctx.gem) values.cantidad = formatAmount(units);
  else {
    values.scu = formatAmount(scu);
    if (ctx.usesCscu) values.cscu = formatAmount(cscu);
  }
}

/** A group node whose children are built when first asked for (when it is expanded). */
function groupNode(
  node: Omit<InventoryNode, 'children'>,
  makeChildren: () => InventoryNode[],
): InventoryNode {
  let children: InventoryNode[] | undefined;
  return Object.defineProperty(node, 'children', {
    get: () => (children ??= makeChildren()),
    enumerable: true,
  }) as InventoryNode;
}

function leafNode(item: Prepared, ctx: GroupContext): InventoryNode {
  const { row } = item;
  const values: NodeCells = { propietario: item.owner, updated: item.facts.stamp };
  if (ctx.gem) values.cantidad = formatAmount(row.quantity);
  else {
    values.scu = formatAmount(row.scu);
    if (ctx.usesCscu) values.cscu = formatAmount(row.cscu);
  }
  return { iid: row.id, level: 3, isLeaf: true, values, tips: {}, children: [], row };
}

function locationNodes(items: readonly Prepared[], quality: string, ctx: GroupContext) {
  const groups = groupBy(items, (p) => p.facts.location).map(([location, list]) => ({
    location,
    sortKey: location.toLowerCase(),
    list,
  }));
  groups.sort((a, b) => {
    if (a.location === '' || b.location === '') {
      return a.location === '' ? (b.location === '' ? 0 : -1) : 1;
    }
    return ctx.collator.compare(a.sortKey, b.sortKey);
  });
  return groups.map(({ location, list }): InventoryNode => {
    const key = `u|${ctx.name}|${quality}|${location}`;
    const values: NodeCells = { ubicacion: location };
    const tips: NodeCells = {};
    groupCells(list, ['propietario'], ctx, values, tips);
    return groupNode({ iid: key, key, level: 2, isLeaf: false, values, tips }, () =>
      list.map((p) => leafNode(p, ctx)),
    );
  });
}

function qualityNodes(items: readonly Prepared[], ctx: GroupContext) {
  const groups = groupBy(items, (p) => p.facts.quality).map(([quality, list]) => ({
    quality,
    order: decimalAmount(quality),
    list,
  }));
  groups.sort((a, b) => a.order - b.order);
  return groups.map(({ quality, list }): InventoryNode => {
    const key = `q|${ctx.name}|${quality}`;
    const values: NodeCells = { calidad: quality };
    const tips: NodeCells = {};
    groupCells(list, ['ubicacion', 'propietario'], ctx, values, tips);
    return groupNode({ iid: key, key, level: 1, isLeaf: false, values, tips }, () =>
      locationNodes(list, quality, ctx),
    );
  });
}

/**
 * The filtered rows as a tree: item name, quality, location, then one leaf per
 * row. Group order is locale-aware on the lower-cased name and stable, so
 * names differing only in case stay apart in the order they first appear.
 * Deeper levels are built on first use, so a collapsed tree costs one pass.
 */
export function buildInventoryTree(
  rows: readonly StockRow[],
  clanName: string,
  collator: Intl.Collator,
): InventoryNode[] {
  const prepared: Prepared[] = rows.map((row) => {
    const owner = ownerLabel(row, clanName);
    return { row, facts: factsOf(row), owner, ownerShown: owner.trim() };
  });
  const groups = groupBy(prepared, (p) => p.row.item_name).map(([name, list]) => ({
    name,
    sortKey: name.toLowerCase(),
    list,
  }));
  groups.sort((a, b) => collator.compare(a.sortKey, b.sortKey));
  return groups.map(({ name, list }): InventoryNode => {
    const first = list[0].row;
    const type = first.material_type ?? '';
    const ctx: GroupContext = {
      name,
      type,
      gem: isGem(type),
      usesCscu: Boolean(first.uses_cscu),
      collator,
    };
    const key = `n|${name}`;
    const values: NodeCells = { nombre: capitalizeName(name), tipo: type };
    const tips: NodeCells = {};
    groupCells(list, ['calidad', 'ubicacion', 'propietario'], ctx, values, tips);
    return groupNode({ iid: key, key, level: 0, isLeaf: false, values, tips }, () =>
      qualityNodes(list, ctx),
    );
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
