import { describe, expect, it } from 'vitest';
import {
  availableAmount,
  transferBody,
  transferFormError,
  transferSourceError,
} from './transfer-form';
import { CLAN, MEMBERS } from '../../test/stock-records';
import { stockRow } from '../../test/stock-rows';

const scuRow = stockRow({ catalog_item_id: 'c-q', scu: '12,5', quality: 750, owner_type: 'org' });
const gemRow = stockRow({
  catalog_item_id: 'c-h',
  material_type: 'mineria_gema',
  quantity: 4.8,
  scu: 99,
  quality: null,
  owner_type: 'user',
});

describe('available amount', () => {
  it('is whole units for a gem and SCU otherwise', () => {
    expect(availableAmount(scuRow)).toBe(12.5);
    expect(availableAmount(gemRow)).toBe(4);
  });
});

describe('transfer source', () => {
  const mine = stockRow({ owner_type: 'user', owner_membership_id: 'ms-me' });
  it.each([
    ["the clan's entry", scuRow, 'ms-me', null],
    ["the clan's entry, without membership", scuRow, undefined, null],
    ['my own entry', mine, 'ms-me', null],
    ["another member's entry", mine, 'ms-ann', 'inv.onlyOwnerTransfers'],
    ["a member's entry, without membership", mine, undefined, 'inv.onlyOwnerTransfers'],
  ] as const)('%s', (_, row, ownId, key) => {
    expect(transferSourceError(row, ownId)?.key ?? null).toBe(key);
  });
});

describe('transfer checks', () => {
  it.each([
    ['not a number', scuRow, { amount: 'x', owner: '' }, 'inv.errCantValida'],
    ['empty', scuRow, { amount: '', owner: 'Ann' }, 'inv.errCantValida'],
    ['zero', scuRow, { amount: '0', owner: 'Ann' }, 'inv.errCantValida'],
    ['negative', scuRow, { amount: '-1', owner: 'Ann' }, 'inv.errCantValida'],
    ['over the available amount', scuRow, { amount: '12.51', owner: '' }, 'inv.errMax'],
    ['within the tolerance', scuRow, { amount: '12.5000000001', owner: 'Ann' }, null],
    ['comma as the point', scuRow, { amount: '12,5', owner: 'Ann' }, null],
    ['fractional gem', gemRow, { amount: '2.5', owner: '' }, 'inv.errEntera'],
    ['gem over the whole units', gemRow, { amount: '4.5', owner: '' }, 'inv.errMax'],
    ['owner last', gemRow, { amount: '3', owner: 'nobody' }, 'inv.errProp'],
    ['same owner as now is allowed', gemRow, { amount: '3', owner: 'red fleet' }, null],
  ] as const)('%s', (_, row, f, key) => {
    const error = transferFormError({ location: '', ...f }, row, CLAN, MEMBERS);
    expect(error?.key ?? null).toBe(key);
  });
});

describe('transfer body', () => {
  it.each([
    [
      'SCU to a member at a new location',
      scuRow,
      { amount: '12,5', owner: 'Ann', location: ' Area18 ' },
      '{"catalogItemId":"c-q","fromOwnerType":"org","toOwnerType":"user","toOwnerMembershipId":"ms-ann","scu":12.5,"quality":750,"toLocationName":"Area18"}',
    ],
    [
      'gem units to the clan, no quality, no location',
      gemRow,
      { amount: '3', owner: CLAN, location: '   ' },
      '{"catalogItemId":"c-h","fromOwnerType":"user","toOwnerType":"org","quantity":3}',
    ],
  ])('%s', (_, row, f, json) => {
    expect(JSON.stringify(transferBody(f, row, CLAN, MEMBERS))).toBe(json);
  });
});
