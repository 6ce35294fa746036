import { describe, expect, it } from 'vitest';
import type { StockRow } from '../../api';
import { capitalizeName, formatStamp, latestStamp, ownerLabel } from './stock-text';

const row = (fields: Partial<StockRow>): StockRow => ({
  id: 'r',
  category: 'material',
  catalog_item_id: 'c',
  item_name: 'Quantanium',
  owner_type: 'user',
  ...fields,
});

describe('capitalizeName', () => {
  it.each([
    ['', ''],
    ['QUANTANIUM', 'Quantanium'],
    ['recycled Material Composite', 'Recycled material composite'],
    ['ágata', 'Ágata'],
    ['x', 'X'],
  ])('%j gives %j', (name, shown) => expect(capitalizeName(name)).toBe(shown));
});

describe('formatStamp', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    ['', ''],
    ['2024-05-01T23:59:59+02:00', '2024-05-01 21:59'],
    ['2024-05-01T10:07:59.999Z', '2024-05-01 10:07'],
    ['2024-12-31T23:30:00-01:00', '2025-01-01 00:30'],
    ['2024-05-01 08:00:00', '2024-05-01 08:00'],
    ['2024-05-01', '2024-05-01 00:00'],
    ['yesterday', 'yesterday'],
    ['2024-13-01T00:00:00Z', '2024-13-01T00:00:00Z'],
    ['2024-02-30T00:00:00Z', '2024-02-30T00:00:00Z'],
  ])('%j is shown as %j', (value, text) => expect(formatStamp(value)).toBe(text));

  it('keeps the latest stamp by text, ignoring rows without one', () => {
    const rows = [
      row({ updated_at: '2024-05-01T10:00:00Z' }),
      row({ updated_at: null }),
      row({ updated_at: '2024-05-02T00:00:00+02:00' }),
      row({ updated_at: '2024-05-01T23:59:00Z' }),
    ];
    expect(latestStamp(rows)).toBe('2024-05-01 23:59');
    expect(latestStamp([row({ updated_at: null })])).toBe('');
    expect(latestStamp([])).toBe('');
  });
});

describe('ownerLabel', () => {
  it.each([
    [{ owner_type: 'org', owner_name: 'Ann' }, 'Red Fleet'],
    [{ owner_name: 'Ann', owner_email: 'ann@x' }, 'Ann'],
    [{ owner_name: '', owner_email: 'ann@x' }, ''],
    [{ owner_name: null, owner_email: 'ann@x' }, 'ann@x'],
    [{ owner_name: null, owner_email: null }, ''],
  ] as [Partial<StockRow>, string][])('%j is held by %j', (fields, label) => {
    expect(ownerLabel(row(fields), 'Red Fleet')).toBe(label);
  });
});
