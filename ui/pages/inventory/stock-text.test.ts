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
    // Years below 100 stay themselves, also when an offset moves the time.
    ['0050-03-01T10:00:00+01:00', '0050-03-01 09:00'],
    ['0099-12-31T23:00:00-02:00', '0100-01-01 01:00'],
    ['0000-01-01T05:00:00+01:00', '0000-01-01 04:00'],
    ['0000-01-01T00:30:00+01:00', '0000-01-01T00:30:00+01:00'],
    // Seconds past 59, hour 24 with minutes and offsets past ±23:59 name no time.
    ['2024-05-01T10:07:60Z', '2024-05-01T10:07:60Z'],
    ['2024-05-01T10:07:60+02:00', '2024-05-01T10:07:60+02:00'],
    ['2024-05-01T24:30:00Z', '2024-05-01T24:30:00Z'],
    ['2024-05-01T24:00:01+00:00', '2024-05-01T24:00:01+00:00'],
    ['2024-05-01T24:00:00Z', '2024-05-02 00:00'],
    ['2024-05-01T10:00:00+24:00', '2024-05-01T10:00:00+24:00'],
    ['2024-05-01T10:00:00-23:60', '2024-05-01T10:00:00-23:60'],
    ['2024-05-01T10:00:00+23:59', '2024-04-30 10:01'],
    ['2024-05-01T10:00:00+0530', '2024-05-01 04:30'],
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
