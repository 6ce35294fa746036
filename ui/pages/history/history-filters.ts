// The history page's filters live in the address's query, so a filtered view
// survives a reload and an inventory row can link to its own history.
import type { StockRow } from '../../api';
import { clanHref } from '../../frame/nav-items';

export interface HistoryFilters {
  item: string;
  member: string;
  location: string;
}

export const NO_FILTERS: HistoryFilters = { item: '', member: '', location: '' };

const NAMES = ['item', 'member', 'location'] as const;

/** The filters a query names; a missing or blank one is no filter. */
export function readHistoryFilters(query: URLSearchParams): HistoryFilters {
  const value = (name: string) => (query.get(name) ?? '').trim();
  return { item: value('item'), member: value('member'), location: value('location') };
}

/** The query of the filters set, in a fixed order. */
export function historyQuery(filters: HistoryFilters): URLSearchParams {
  const query = new URLSearchParams();
  for (const name of NAMES) if (filters[name] !== '') query.set(name, filters[name]);
  return query;
}

export function anyFilter(filters: HistoryFilters): boolean {
  return NAMES.some((name) => filters[name] !== '');
}

/**
 * The history page filtered to one inventory row: its item, its place, and
 * for a member's row that member (the service matches the actor or the owner).
 */
export function rowHistoryHref(orgId: string, row: StockRow): string {
  const query = historyQuery({
    item: row.catalog_item_id,
    member: row.owner_type === 'user' ? (row.owner_membership_id ?? '') : '',
    location: row.location_name ?? '',
  }).toString();
  return `${clanHref(orgId)}/history${query ? `?${query}` : ''}`;
}
