import type { Location, StockRow } from '../../api';
import { wholeAmount } from './amount';
import { ownerLabel } from './stock-text';

export const ALL_TYPES = 'todos';
export const ALL_LOCATIONS = '(todas)';
export const ALL_OWNERS = '(todos)';
export const QUALITY_MIN = 0;
export const QUALITY_MAX = 1000;

export interface InventoryFilters {
  search: string;
  type: string;
  location: string;
  owner: string;
  qualityLow: number;
  qualityHigh: number;
}

export const DEFAULT_FILTERS: InventoryFilters = {
  search: '',
  type: ALL_TYPES,
  location: ALL_LOCATIONS,
  owner: ALL_OWNERS,
  qualityLow: QUALITY_MIN,
  qualityHigh: QUALITY_MAX,
};

/** The rows that pass search, type, location, owner and quality, in that order. */
export function filterRows(
  rows: readonly StockRow[],
  filters: InventoryFilters,
  clanName: string,
): StockRow[] {
  const needle = filters.search.trim().toLowerCase();
  const anyQuality = filters.qualityLow <= QUALITY_MIN && filters.qualityHigh >= QUALITY_MAX;
  return rows.filter((row) => {
    if (needle !== '' && !row.item_name.toLowerCase().includes(needle)) return false;
    if (filters.type !== ALL_TYPES && row.material_type !== filters.type) return false;
    if (filters.location !== ALL_LOCATIONS && (row.location_name ?? '') !== filters.location) {
      return false;
    }
    if (filters.owner !== ALL_OWNERS && ownerLabel(row, clanName) !== filters.owner) return false;
    if (!anyQuality) {
      const q = wholeAmount(row.quality);
      if (q < filters.qualityLow || q > filters.qualityHigh) return false;
    }
    return true;
  });
}

function sortedDistinct(texts: Iterable<string>, collator: Intl.Collator): string[] {
  const seen = new Set<string>();
  for (const text of texts) if (text !== '') seen.add(text);
  return [...seen].sort(collator.compare);
}

/** "(todas)", then custom clan locations and every location used by a row, sorted. */
export function locationChoices(
  rows: readonly StockRow[],
  locations: readonly Location[],
  collator: Intl.Collator,
): string[] {
  const names = [
    ...locations.filter((l) => l.custom).map((l) => l.name),
    ...rows.map((r) => r.location_name ?? ''),
  ];
  return [ALL_LOCATIONS, ...sortedDistinct(names, collator)];
}

/** "(todos)", then every owner shown on a row, sorted. */
export function ownerChoices(
  rows: readonly StockRow[],
  clanName: string,
  collator: Intl.Collator,
): string[] {
  return [
    ALL_OWNERS,
    ...sortedDistinct(
      rows.map((r) => ownerLabel(r, clanName)),
      collator,
    ),
  ];
}

/** Low slider moved: the bound never passes the high one. */
export function moveLowBound(filters: InventoryFilters, value: number): InventoryFilters {
  return { ...filters, qualityLow: Math.min(value, filters.qualityHigh) };
}

/** High slider moved: the bound never passes the low one. */
export function moveHighBound(filters: InventoryFilters, value: number): InventoryFilters {
  return { ...filters, qualityHigh: Math.max(value, filters.qualityLow) };
}

/** Offsets of the filled part of the range track (7 px inset at each end). */
export function rangeFillOffsets(low: number, high: number): { left: string; right: string } {
  const l = low / QUALITY_MAX;
  const r = 1 - high / QUALITY_MAX;
  return { left: `calc(7px + ${l} * (100% - 14px))`, right: `calc(7px + ${r} * (100% - 14px))` };
}
