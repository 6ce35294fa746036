import { describe, expect, it } from 'vitest';
import type { StockRow } from '../../api';
import {
  anyFilter,
  historyQuery,
  NO_FILTERS,
  readHistoryFilters,
  rowHistoryHref,
} from './history-filters';

describe('history filters in the query', () => {
  it.each([
    ['', NO_FILTERS],
    ['item=7', { item: '7', member: '', location: '' }],
    [
      'location=%C3%81rea+18&member=m2&item=%20c1%20&other=x',
      { item: 'c1', member: 'm2', location: 'Área 18' },
    ],
    ['item=&member=%20', NO_FILTERS],
  ])('%j reads as %j and writes back without blanks', (text, filters) => {
    const read = readHistoryFilters(new URLSearchParams(text));
    expect(read).toEqual(filters);
    expect(readHistoryFilters(historyQuery(read))).toEqual(filters);
    expect(anyFilter(read)).toBe(filters !== NO_FILTERS);
  });

  it('writes the filters in a fixed order', () => {
    const query = historyQuery({ location: 'A&B', member: 'm', item: 'i' });
    expect(query.toString()).toBe('item=i&member=m&location=A%26B');
  });
});

describe('rowHistoryHref', () => {
  const row: StockRow = {
    id: 's1',
    category: 'material',
    catalog_item_id: 'c 1',
    item_name: 'Gold',
    owner_type: 'user',
    owner_membership_id: 'm9',
    location_name: 'Port Tressler',
  };
  it.each([
    [row, '/clan/org%2F1/history?item=c+1&member=m9&location=Port+Tressler'],
    [{ ...row, owner_type: 'org' }, '/clan/org%2F1/history?item=c+1&location=Port+Tressler'],
    [{ ...row, location_name: null, owner_membership_id: null }, '/clan/org%2F1/history?item=c+1'],
  ])('links a row to its own history', (r, href) => {
    expect(rowHistoryHref('org/1', r)).toBe(href);
  });
});
