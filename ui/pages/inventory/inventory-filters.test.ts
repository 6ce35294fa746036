import { describe, expect, it } from 'vitest';
import {
  DEFAULT_FILTERS,
  filterRows,
  locationChoices,
  moveHighBound,
  moveLowBound,
  ownerChoices,
  rangeFillOffsets,
  type InventoryFilters,
} from './inventory-filters';
import { stockRow } from '../../test/stock-rows';

const collator = new Intl.Collator('en');
const CLAN = 'Red Fleet';

const rows = [
  stockRow({ id: 'a', item_name: 'Agricium', quality: 1000, location_name: 'Lorville' }),
  stockRow({ id: 'b', item_name: 'Hadanite', material_type: 'mineria_gema', quality: null }),
  stockRow({
    id: 'c',
    item_name: 'Recycled Material Composite',
    material_type: 'salvage',
    quality: 0,
    location_name: null,
    owner_type: 'user',
    owner_name: null,
    owner_email: 'ann@x.test',
  }),
  stockRow({
    id: 'd',
    item_name: 'Quantanium',
    quality: 750,
    location_name: 'Area18',
    owner_type: 'user',
    owner_name: 'Bo',
  }),
];

const ids = (filters: Partial<InventoryFilters>) =>
  filterRows(rows, { ...DEFAULT_FILTERS, ...filters }, CLAN).map((r) => r.id);

describe('filterRows', () => {
  it.each([
    ['nothing set', {}, ['a', 'b', 'c', 'd']],
    ['search trims and ignores case', { search: '  RIC ' }, ['a']],
    ['search looks only at the name', { search: 'lorville' }, []],
    ['type', { type: 'mineria_gema' }, ['b']],
    ['location', { location: 'Area18' }, ['d']],
    ['location is exact', { location: 'area18' }, []],
    ['owner of the clan', { owner: CLAN }, ['a', 'b']],
    ['owner by e-mail without a name', { owner: 'ann@x.test' }, ['c']],
    [
      'full quality range keeps rows without quality',
      { qualityLow: 0, qualityHigh: 1000 },
      ['a', 'b', 'c', 'd'],
    ],
    ['0 to 999 hides 1000 and keeps no quality as 0', { qualityHigh: 999 }, ['b', 'c', 'd']],
    ['1 to 1000 hides no quality and 0', { qualityLow: 1 }, ['a', 'd']],
    ['750 to 750', { qualityLow: 750, qualityHigh: 750 }, ['d']],
    ['filters combine', { search: 'a', owner: CLAN, qualityHigh: 999 }, ['b']],
  ] as [string, Partial<InventoryFilters>, string[]][])('%s', (_, filters, expected) => {
    expect(ids(filters)).toEqual(expected);
  });
});

describe('filter choices', () => {
  it('offers custom locations and every location on a row, sorted, once each', () => {
    const locations = [
      { id: '1', name: 'My Hangar', custom: true },
      { id: '2', name: 'Port Olisar', custom: false },
      { id: '3', name: 'Lorville', custom: true },
    ];
    expect(locationChoices(rows, locations, collator)).toEqual([
      '(todas)',
      'Area18',
      'Lorville',
      'My Hangar',
    ]);
  });

  it('offers every owner shown on a row, sorted, after "(todos)"', () => {
    expect(ownerChoices(rows, CLAN, collator)).toEqual(['(todos)', 'ann@x.test', 'Bo', CLAN]);
  });
});

describe('quality range', () => {
  it('never lets the bounds cross', () => {
    const start = { ...DEFAULT_FILTERS, qualityLow: 300, qualityHigh: 600 };
    expect(moveLowBound(start, 900).qualityLow).toBe(600);
    expect(moveLowBound(start, 100).qualityLow).toBe(100);
    expect(moveHighBound(start, 200).qualityHigh).toBe(300);
    expect(moveHighBound(start, 800).qualityHigh).toBe(800);
  });

  it('places the fill between the thumbs', () => {
    expect(rangeFillOffsets(250, 1000)).toEqual({
      left: 'calc(7px + 0.25 * (100% - 14px))',
      right: 'calc(7px + 0 * (100% - 14px))',
    });
    expect(rangeFillOffsets(0, 500).right).toBe('calc(7px + 0.5 * (100% - 14px))');
  });
});
