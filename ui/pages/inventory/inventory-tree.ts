import type { StockRow } from '../../api';
import { decimalAmount, formatAmount, wholeAmount } from './amount';
import {
  ALL_LOCATIONS,
  ALL_OWNERS,
  ALL_TYPES,
  QUALITY_MAX,
  QUALITY_MIN,
  type InventoryFilters,
} from './inventory-filters';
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
  /** The quality as the quality filter reads it. */
  qualityWhole: number;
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
      qualityWhole: wholeAmount(row.quality),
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

// ---------------------------------------------------------------------------
// The same tree, grouped and sorted once per rows, clan name and collator, so
// that a filter change only works out which rows pass and the totals of the
// groups that lost rows. Groups that keep all their rows keep their nodes.

/** Rows of one group in row order, with their places among all rows. */
interface IndexGroup {
  facts: RowFacts[];
  at: number[];
  /** Groups with the same number sort as equals; the filtered rows decide their order. */
  tie: number;
  /** The node of the group with all its rows, made on first use. */
  full: InventoryNode | undefined;
  fullColumns: AmountColumns | undefined;
}

interface LocationGroup extends IndexGroup {
  location: string;
}

interface QualityGroup extends IndexGroup {
  quality: string;
  locations: LocationGroup[] | undefined;
}

interface NameGroup extends IndexGroup {
  name: string;
  lowerName: string;
  qualities: QualityGroup[] | undefined;
}

/** The stock grouped and sorted once; `filterInventory` picks the rows that pass. */
export interface InventoryIndex {
  readonly rows: readonly StockRow[];
  readonly clanName: string;
  readonly collator: Intl.Collator;
  readonly facts: readonly RowFacts[];
  readonly names: readonly NameGroup[];
}

export interface FilteredInventory {
  /** The rows that pass, in row order. */
  rows: readonly StockRow[];
  tree: InventoryNode[];
}

/** Row places of `at` split by key, groups in order of first appearance. */
function splitBy(
  facts: readonly RowFacts[],
  at: readonly number[],
  keyOf: (f: RowFacts) => string,
): { key: string; facts: RowFacts[]; at: number[] }[] {
  const groups = new Map<string, { key: string; facts: RowFacts[]; at: number[] }>();
  for (let i = 0; i < facts.length; i += 1) {
    const key = keyOf(facts[i]);
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { key, facts: [], at: [] }));
    group.facts.push(facts[i]);
    group.at.push(at[i]);
  }
  return [...groups.values()];
}

/** Numbers equal neighbours of a sorted list alike. */
function markTies<T extends { tie: number }>(sorted: T[], same: (a: T, b: T) => boolean): T[] {
  for (let i = 0; i < sorted.length; i += 1) {
    sorted[i].tie = i > 0 && same(sorted[i - 1], sorted[i]) ? sorted[i - 1].tie : i;
  }
  return sorted;
}

function qualityGroups(name: NameGroup): QualityGroup[] {
  if (name.qualities) return name.qualities;
  const groups = splitBy(name.facts, name.at, (f) => f.quality).map((g): QualityGroup => ({
    quality: g.key,
    facts: g.facts,
    at: g.at,
    tie: 0,
    full: undefined,
    fullColumns: undefined,
    locations: undefined,
  }));
  groups.sort((a, b) => a.facts[0].qualityOrder - b.facts[0].qualityOrder);
  return (name.qualities = markTies(
    groups,
    (a, b) => a.facts[0].qualityOrder === b.facts[0].qualityOrder,
  ));
}

function locationGroups(quality: QualityGroup, collator: Intl.Collator): LocationGroup[] {
  if (quality.locations) return quality.locations;
  const groups = splitBy(quality.facts, quality.at, (f) => f.location).map((g) => ({
    location: g.key,
    sortKey: g.key.toLowerCase(),
    facts: g.facts,
    at: g.at,
    tie: 0,
    full: undefined,
    fullColumns: undefined,
  }));
  const order = byLocation(collator);
  groups.sort(order);
  return (quality.locations = markTies(groups, (a, b) => order(a, b) === 0));
}

/**
 * Groups and sorts the rows for `filterInventory`. Only the item names are
 * grouped here; qualities and locations are grouped when first shown.
 */
export function indexInventory(
  rows: readonly StockRow[],
  clanName: string,
  collator: Intl.Collator,
): InventoryIndex {
  const facts = rows.map((row) => factsOf(row, clanName));
  const names = splitBy(
    facts,
    facts.map((_, i) => i),
    (f) => f.row.item_name,
  ).map((g): NameGroup => ({
    name: g.key,
    lowerName: g.key.toLowerCase(),
    facts: g.facts,
    at: g.at,
    tie: 0,
    full: undefined,
    fullColumns: undefined,
    qualities: undefined,
  }));
  names.sort((a, b) => collator.compare(a.lowerName, b.lowerName));
  markTies(names, (a, b) => collator.compare(a.lowerName, b.lowerName) === 0);
  return { rows, clanName, collator, facts, names };
}

/** Which rows pass, by place; null when every row does. */
type Passing = Uint8Array | null;

function passingRows(index: InventoryIndex, filters: InventoryFilters): Passing {
  const needle = filters.search.trim().toLowerCase();
  const anyType = filters.type === ALL_TYPES;
  const anyLocation = filters.location === ALL_LOCATIONS;
  const anyOwner = filters.owner === ALL_OWNERS;
  const anyQuality = filters.qualityLow <= QUALITY_MIN && filters.qualityHigh >= QUALITY_MAX;
  if (needle === '' && anyType && anyLocation && anyOwner && anyQuality) return null;
  const pass = new Uint8Array(index.facts.length);
  for (const group of index.names) {
    // The search looks at the name only, so it settles whole groups.
    if (needle !== '' && !group.lowerName.includes(needle)) continue;
    const { facts, at } = group;
    for (let i = 0; i < facts.length; i += 1) {
      const f = facts[i];
      if (!anyType && f.row.material_type !== filters.type) continue;
      if (!anyLocation && f.location !== filters.location) continue;
      if (!anyOwner && f.owner !== filters.owner) continue;
      if (
        !anyQuality &&
        (f.qualityWhole < filters.qualityLow || f.qualityWhole > filters.qualityHigh)
      ) {
        continue;
      }
      pass[at[i]] = 1;
    }
  }
  return pass;
}

interface Picked<G extends IndexGroup> {
  group: G;
  /** The group's passing rows; the group's own list when all pass. */
  facts: RowFacts[];
  first: number;
}

/**
 * The groups with passing rows, in the order a tree of the passing rows alone
 * has: sorted as before, equals in order of their first passing row.
 */
function pick<G extends IndexGroup>(groups: readonly G[], pass: Passing): Picked<G>[] {
  const out: Picked<G>[] = [];
  for (const group of groups) {
    if (pass === null) {
      out.push({ group, facts: group.facts, first: group.at[0] });
      continue;
    }
    const { facts, at } = group;
    // Counted first, so that a group keeping all its rows makes no new list.
    let first = -1;
    let count = 0;
    for (let i = 0; i < at.length; i += 1) {
      if (pass[at[i]] === 0) continue;
      if (first < 0) first = at[i];
      count += 1;
    }
    if (count === 0) continue;
    let kept = facts;
    if (count < facts.length) {
      kept = [];
      for (let i = 0; i < at.length; i += 1) if (pass[at[i]] === 1) kept.push(facts[i]);
    }
    out.push({ group, facts: kept, first });
  }
  if (pass !== null) orderTies(out);
  return out;
}

function orderTies<G extends IndexGroup>(picked: Picked<G>[]) {
  let start = 0;
  for (let i = 1; i <= picked.length; i += 1) {
    if (i < picked.length && picked[i].group.tie === picked[start].group.tie) continue;
    if (i - start > 1) {
      const run = picked.slice(start, i).sort((a, b) => a.first - b.first);
      picked.splice(start, run.length, ...run);
    }
    start = i;
  }
}

/** The group's node for these rows: the kept one when all its rows pass with the same columns. */
function groupNode(
  p: Picked<IndexGroup>,
  columns: AmountColumns,
  make: () => InventoryNode,
): InventoryNode {
  const { group } = p;
  const all = p.facts === group.facts;
  if (all && group.full !== undefined && group.fullColumns === columns) return group.full;
  const node = make();
  if (all) {
    group.full = node;
    group.fullColumns = columns;
  }
  return node;
}

function filteredLocations(
  quality: QualityGroup,
  pass: Passing,
  ctx: GroupContext,
): InventoryNode[] {
  return pick(locationGroups(quality, ctx.collator), pass).map((p) =>
    groupNode(p, ctx.columns, () => {
      const { location } = p.group;
      const first = p.facts[0];
      const key = (first.locationKey ??= `u|${ctx.name}|${quality.quality}|${location}`);
      const values: NodeCells = { ubicacion: location };
      const tips = groupCells(p.facts, 2, ctx, values);
      return new GroupNode(key, 2, values, tips, () =>
        p.facts.map((f) => leafNode(f, ctx.columns)),
      );
    }),
  );
}

function filteredQualities(name: NameGroup, pass: Passing, ctx: GroupContext): InventoryNode[] {
  return pick(qualityGroups(name), pass).map((p) =>
    groupNode(p, ctx.columns, () => {
      const { quality } = p.group;
      const first = p.facts[0];
      const key = (first.qualityKey ??= `q|${ctx.name}|${quality}`);
      const values: NodeCells = { calidad: quality };
      const tips = groupCells(p.facts, 1, ctx, values);
      const all = p.facts === p.group.facts ? null : pass;
      return new GroupNode(key, 1, values, tips, () => filteredLocations(p.group, all, ctx));
    }),
  );
}

/**
 * The tree `buildInventoryTree` gives for the rows that pass the filters,
 * made from the index: equal to it node for node.
 */
export function filterInventory(
  index: InventoryIndex,
  filters: InventoryFilters,
): FilteredInventory {
  const pass = passingRows(index, filters);
  const rows = pass === null ? index.rows : index.rows.filter((_, i) => pass[i] === 1);
  const tree = pick(index.names, pass).map((p): InventoryNode => {
    const { name } = p.group;
    const firstRow = p.facts[0].row;
    const type = firstRow.material_type ?? '';
    let columns: AmountColumns = 'scu';
    if (isGem(type)) columns = 'units';
    else if (firstRow.uses_cscu) columns = 'scu+cscu';
    return groupNode(p, columns, () => {
      const ctx: GroupContext = { name, columns, collator: index.collator };
      const values: NodeCells = { nombre: capitalizeName(name), tipo: type };
      const tips = groupCells(p.facts, 0, ctx, values);
      const all = p.facts === p.group.facts ? null : pass;
      return new GroupNode(`n|${name}`, 0, values, tips, () =>
        filteredQualities(p.group, all, ctx),
      );
    });
  });
  return { rows, tree };
}
