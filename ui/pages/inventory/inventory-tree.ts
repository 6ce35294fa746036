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
// same objects until the next load, so filtering again reuses these, and a
// leaf is only rebuilt when the clan name or its group's amount columns change.
interface RowFacts {
  row: StockRow;
  quality: string;
  /** Where the quality's group sorts: its number, 0 when absent. */
  qualityOrder: number;
  location: string;
  /** Trimmed texts, as the summaries count them. */
  qualityShown: string;
  locationShown: string;
  stamp: string;
  units: number;
  scu: number;
  cscu: number;
  /** The clan name the owner texts and the leaf were made for. */
  clanName: string | undefined;
  owner: string;
  ownerShown: string;
  leaf: InventoryNode | undefined;
  leafColumns: AmountColumns | undefined;
  // Made on first use and kept, so that the expanded set finds the same
  // strings again with their hashes already known.
  qualityKey: string | undefined;
  locationKey: string | undefined;
  /** Totals of a group of this row alone. */
  unitsText: string | undefined;
  scuText: string | undefined;
  cscuText: string | undefined;
}

/** Which amount columns a group shows: whole units, SCU, or SCU and cSCU. */
type AmountColumns = 'units' | 'scu' | 'scu+cscu';

const rowFacts = new WeakMap<StockRow, RowFacts>();

function factsOf(row: StockRow, clanName: string): RowFacts {
  let facts = rowFacts.get(row);
  if (!facts) {
    const quality = qualityText(row);
    const location = row.location_name ?? '';
    facts = {
      row,
      quality,
      qualityOrder: decimalAmount(quality),
      location,
      qualityShown: quality.trim(),
      locationShown: location.trim(),
      stamp: formatStamp(row.updated_at),
      units: wholeAmount(row.quantity),
      scu: decimalAmount(row.scu),
      cscu: decimalAmount(row.cscu),
      clanName: undefined,
      owner: '',
      ownerShown: '',
      leaf: undefined,
      leafColumns: undefined,
      qualityKey: undefined,
      locationKey: undefined,
      unitsText: undefined,
      scuText: undefined,
      cscuText: undefined,
    };
    rowFacts.set(row, facts);
  }
  if (facts.clanName !== clanName) {
    facts.clanName = clanName;
    facts.owner = ownerLabel(row, clanName);
    facts.ownerShown = facts.owner.trim();
    facts.leaf = undefined;
  }
  return facts;
}

/** The items in groups by key, groups in order of first appearance. */
function groupBy(items: readonly RowFacts[], keyOf: (f: RowFacts) => string): RowFacts[][] {
  if (items.length === 1) return [items as RowFacts[]];
  const groups = new Map<string, RowFacts[]>();
  for (const item of items) {
    const key = keyOf(item);
    const list = groups.get(key);
    if (list) list.push(item);
    else groups.set(key, [item]);
  }
  return [...groups.values()];
}

interface GroupContext {
  name: string;
  columns: AmountColumns;
  collator: Intl.Collator;
}

function summaryOf(texts: Set<string>, collator: Intl.Collator): Summary {
  if (texts.size === 0) return { text: '' };
  if (texts.size === 1) return { text: texts.values().next().value as string };
  return { text: `(${texts.size})`, tip: [...texts].sort(collator.compare).join('\n') };
}

/**
 * The distinct non-empty texts of one column: the first one seen, and a set
 * only once a second one turns up (most groups deep in the tree have one).
 */
interface Distinct {
  first: string;
  all: Set<string> | undefined;
}

function addDistinct(d: Distinct, text: string) {
  if (text === '' || text === d.first) return;
  if (d.first === '') d.first = text;
  else (d.all ??= new Set([d.first])).add(text);
}

const NO_TIPS: NodeCells = Object.freeze({});

/** Puts a column's summary into `values`; gives the tips with its tip added when it has one. */
function putSummary(
  d: Distinct,
  column: 'calidad' | 'ubicacion' | 'propietario',
  collator: Intl.Collator,
  values: NodeCells,
  tips: NodeCells,
): NodeCells {
  if (d.all === undefined) {
    values[column] = d.first;
    return tips;
  }
  const summary = summaryOf(d.all, collator);
  values[column] = summary.text;
  if (summary.tip === undefined) return tips;
  return { ...tips, [column]: summary.tip };
}

/** A group of one row shows that row's texts, with totals kept on the row. */
function singleRowCells(facts: RowFacts, level: 0 | 1 | 2, ctx: GroupContext, values: NodeCells) {
  if (level === 0) values.calidad = facts.qualityShown;
  if (level <= 1) values.ubicacion = facts.locationShown;
  values.propietario = facts.ownerShown;
  values.updated = facts.stamp;
  if (ctx.columns === 'units') values.cantidad = facts.unitsText ??= formatAmount(facts.units);
  else {
    values.scu = facts.scuText ??= formatAmount(facts.scu);
    if (ctx.columns === 'scu+cscu') values.cscu = facts.cscuText ??= formatAmount(facts.cscu);
  }
}

/**
 * Summaries, latest time and totals of a group, in one pass over its rows;
 * gives the group's tips. Level 0 summarises quality, location and owner;
 * level 1 location and owner; level 2 the owner only.
 */
function groupCells(
  items: readonly RowFacts[],
  level: 0 | 1 | 2,
  ctx: GroupContext,
  values: NodeCells,
): NodeCells {
  if (items.length === 1) {
    singleRowCells(items[0], level, ctx, values);
    return NO_TIPS;
  }
  const quality: Distinct = { first: '', all: undefined };
  const location: Distinct = { first: '', all: undefined };
  const owner: Distinct = { first: '', all: undefined };
  let latest = '';
  let units = 0;
  let scu = 0;
  let cscu = 0;
  for (const facts of items) {
    if (level === 0) addDistinct(quality, facts.qualityShown);
    if (level <= 1) addDistinct(location, facts.locationShown);
    addDistinct(owner, facts.ownerShown);
    if (facts.stamp > latest) latest = facts.stamp;
    units += facts.units;
    scu += facts.scu;
    cscu += facts.cscu;
  }
  let tips = NO_TIPS;
  if (level === 0) tips = putSummary(quality, 'calidad', ctx.collator, values, tips);
  if (level <= 1) tips = putSummary(location, 'ubicacion', ctx.collator, values, tips);
  tips = putSummary(owner, 'propietario', ctx.collator, values, tips);
  values.updated = latest;
  if (ctx.columns === 'units') values.cantidad = formatAmount(units);
  else {
    values.scu = formatAmount(scu);
    if (ctx.columns === 'scu+cscu') values.cscu = formatAmount(cscu);
  }
  return tips;
}

/**
 * A group whose children are built when first asked for (when it is
 * expanded). A class so that every group shares one object layout: a getter
 * made per object would leave each in a slow layout of its own.
 */
class GroupNode implements InventoryNode {
  readonly iid: string;
  readonly key: string;
  readonly level: 0 | 1 | 2;
  readonly isLeaf = false;
  readonly values: NodeCells;
  readonly tips: NodeCells;
  #makeChildren: (() => InventoryNode[]) | undefined;
  #children: InventoryNode[] | undefined;

  constructor(
    key: string,
    level: 0 | 1 | 2,
    values: NodeCells,
    tips: NodeCells,
    makeChildren: () => InventoryNode[],
  ) {
    this.iid = key;
    this.key = key;
    this.level = level;
    this.values = values;
    this.tips = tips;
    this.#makeChildren = makeChildren;
  }

  get children(): InventoryNode[] {
    if (this.#children === undefined) {
      this.#children = this.#makeChildren!();
      this.#makeChildren = undefined;
    }
    return this.#children;
  }
}

function leafNode(facts: RowFacts, columns: AmountColumns): InventoryNode {
  if (facts.leaf !== undefined && facts.leafColumns === columns) return facts.leaf;
  const { row } = facts;
  const values: NodeCells = { propietario: facts.owner, updated: facts.stamp };
  if (columns === 'units') values.cantidad = formatAmount(row.quantity);
  else {
    values.scu = formatAmount(row.scu);
    if (columns === 'scu+cscu') values.cscu = formatAmount(row.cscu);
  }
  const leaf: InventoryNode = {
    iid: row.id,
    level: 3,
    isLeaf: true,
    values,
    tips: NO_TIPS,
    children: [],
    row,
  };
  facts.leaf = leaf;
  facts.leafColumns = columns;
  return leaf;
}

/** Empty location first, then locale order on the lower-cased name; stable. */
function byLocation(collator: Intl.Collator) {
  return (a: { location: string; sortKey: string }, b: { location: string; sortKey: string }) => {
    if (a.location === '' || b.location === '') {
      return a.location === '' ? (b.location === '' ? 0 : -1) : 1;
    }
    return collator.compare(a.sortKey, b.sortKey);
  };
}

function locationNodes(items: readonly RowFacts[], quality: string, ctx: GroupContext) {
  const groups = groupBy(items, (f) => f.location).map((list) => {
    const location = list[0].location;
    return { location, sortKey: location.toLowerCase(), list };
  });
  if (groups.length > 1) groups.sort(byLocation(ctx.collator));
  return groups.map(({ location, list }): InventoryNode => {
    const first = list[0];
    // Rows of one group share their name, quality and location.
    const key = (first.locationKey ??= `u|${ctx.name}|${quality}|${location}`);
    const values: NodeCells = { ubicacion: location };
    const tips = groupCells(list, 2, ctx, values);
    return new GroupNode(key, 2, values, tips, () => list.map((f) => leafNode(f, ctx.columns)));
  });
}

function qualityNodes(items: readonly RowFacts[], ctx: GroupContext) {
  const groups = groupBy(items, (f) => f.quality);
  // Equal numbers (no quality and 0) keep the order they first appear in.
  if (groups.length > 1) groups.sort((a, b) => a[0].qualityOrder - b[0].qualityOrder);
  return groups.map((list): InventoryNode => {
    const first = list[0];
    const quality = first.quality;
    const key = (first.qualityKey ??= `q|${ctx.name}|${quality}`);
    const values: NodeCells = { calidad: quality };
    const tips = groupCells(list, 1, ctx, values);
    return new GroupNode(key, 1, values, tips, () => locationNodes(list, quality, ctx));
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
  const facts = rows.map((row) => factsOf(row, clanName));
  const groups = groupBy(facts, (f) => f.row.item_name).map((list) => {
    const name = list[0].row.item_name;
    return { name, sortKey: name.toLowerCase(), list };
  });
  groups.sort((a, b) => collator.compare(a.sortKey, b.sortKey));
  return groups.map(({ name, list }): InventoryNode => {
    const first = list[0].row;
    const type = first.material_type ?? '';
    let columns: AmountColumns = 'scu';
    if (isGem(type)) columns = 'units';
    else if (first.uses_cscu) columns = 'scu+cscu';
    const ctx: GroupContext = { name, columns, collator };
    const key = `n|${name}`;
    const values: NodeCells = { nombre: capitalizeName(name), tipo: type };
    const tips = groupCells(list, 0, ctx, values);
    return new GroupNode(key, 0, values, tips, () => qualityNodes(list, ctx));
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
