import { describe, expect, it } from 'vitest';
import { matchOwner } from './owner-match';
import {
  emptyStockFields,
  rowStockFields,
  stockFormError,
  stockFormRules,
  stockWriteBody,
  typeCscu,
  typeScu,
  type StockFormFields,
} from './stock-form';
import { CLAN, MATERIALS, MEMBERS } from '../../test/stock-records';
import { stockRow } from '../../test/stock-rows';

const fields = (f: Partial<StockFormFields>): StockFormFields => ({
  ...emptyStockFields(null),
  ...f,
});

describe('material rules', () => {
  it.each([
    ['quantanium ', 'm-quan', 'mineria_material', false, true, true],
    ['Agricium', 'm-agri', 'mineria_material', false, true, true],
    ['HADANITE', 'm-hada', 'mineria_gema', true, true, false],
    ['recycled material composite', 'm-rmc', 'salvage', false, false, false],
    ['iron', 'm-ore2', 'mineria_material', false, true, true],
    ['Unobtainium', undefined, undefined, false, true, true],
  ])(
    '%j: material %s, type %s, gem %s, quality %s, cSCU %s',
    (name, id, type, gem, quality, cscu) => {
      const rules = stockFormRules(name, MATERIALS);
      expect(rules.material?.id).toBe(id);
      expect(rules).toMatchObject({ type, gem, qualityApplies: quality, cscuApplies: cscu });
    },
  );
});

describe('owner matching', () => {
  it.each([
    ['  red fleet ', { kind: 'org' }],
    ['RED FLEET', { kind: 'org' }],
    ['Ann', 'ms-ann'],
    ['ann', null],
    ['bo@x.test', 'ms-bo'],
    ['', null],
    ['Nobody', null],
  ] as const)('%j names %j', (text, expected) => {
    const owner = matchOwner(text, CLAN, MEMBERS);
    if (typeof expected === 'string') {
      expect(owner).toMatchObject({ kind: 'user', member: { membership_id: expected } });
    } else expect(owner).toEqual(expected);
  });
});

describe('initial values', () => {
  it('starts an add from the remembered place', () => {
    expect(emptyStockFields({ ubic: 'Lorville', prop: 'Ann' })).toEqual({
      name: '',
      quality: '',
      quantity: '',
      scu: '',
      cscu: '',
      location: 'Lorville',
      owner: 'Ann',
    });
  });

  it.each([
    [
      {
        quality: 750,
        quantity: 2.9,
        scu: '12,50',
        cscu: 1250,
        location_name: 'Area18',
        owner_type: 'org',
      },
      { quality: '750', quantity: '2', scu: '12.5', cscu: '1250', location: 'Area18', owner: CLAN },
    ],
    [
      {
        quality: null,
        quantity: 0,
        scu: null,
        cscu: null,
        location_name: null,
        owner_type: 'user',
        owner_name: 'Ann',
      },
      { quality: '', quantity: '', scu: '', cscu: '', location: '', owner: 'Ann' },
    ],
    [
      { quantity: null, owner_type: 'user', owner_name: null, owner_email: 'bo@x.test' },
      { quantity: '', owner: '' },
    ],
  ] as const)('edit of %j starts with %j', (row, expected) => {
    expect(rowStockFields(stockRow({ ...row }), CLAN)).toMatchObject(expected);
  });
});

describe('SCU and cSCU fill each other', () => {
  it.each([
    ['scu', '1.234', true, { scu: '1.234', cscu: '123.4' }],
    ['scu', '2,5', true, { scu: '2,5', cscu: '250' }],
    ['scu', '', true, { scu: '', cscu: '' }],
    ['scu', '3', false, { scu: '3', cscu: 'old' }],
    ['cscu', '150', true, { scu: '1.5', cscu: '150' }],
    ['cscu', '0.4', true, { scu: '0', cscu: '0.4' }],
    ['cscu', '1', true, { scu: '0.01', cscu: '1' }],
    ['cscu', '', true, { scu: '', cscu: '' }],
  ] as const)('typing %s %j (cSCU applies: %s) gives %j', (field, text, applies, expected) => {
    const start = fields({ scu: 'old', cscu: 'old' });
    const next = field === 'scu' ? typeScu(start, text, applies) : typeCscu(start, text);
    expect(next).toMatchObject(expected);
  });
});

describe('stock form checks and body', () => {
  const ok = { name: 'Quantanium', owner: 'Red Fleet', quality: '750', scu: '2', cscu: '200' };

  it.each([
    ['unknown material first', { ...ok, name: 'Nope', owner: '' }, 'inv.errMaterial'],
    ['owner empty', { ...ok, owner: ' ' }, 'inv.errProp'],
    ['owner in another case is refused for a member', { ...ok, owner: 'ann' }, 'inv.errProp'],
    ['quality blank', { ...ok, quality: '  ', scu: '' }, 'inv.errCalidad'],
    [
      'salvage needs no quality',
      { ...ok, name: 'Recycled Material Composite', quality: '', scu: '3' },
      null,
    ],
    ['SCU blank', { ...ok, scu: '' }, 'inv.errCantidad'],
    ['cSCU blank while it applies', { ...ok, cscu: '' }, 'inv.errCantidad'],
    [
      'cSCU blank while it does not apply',
      { ...ok, name: 'Recycled Material Composite', cscu: '', scu: '3' },
      null,
    ],
    ['gem quantity blank', { ...ok, name: 'Hadanite', scu: '', cscu: '' }, 'inv.errCantidad'],
    ['gem ignores SCU', { ...ok, name: 'Hadanite', quantity: '2.9', scu: '', cscu: '' }, null],
    [
      'fractional SCU without cSCU',
      { ...ok, name: 'Recycled Material Composite', scu: '2.5' },
      'inv.errRmc',
    ],
    ['whole SCU without cSCU', { ...ok, name: 'Recycled Material Composite', scu: '3' }, null],
    ['zero SCU without cSCU', { ...ok, name: 'Recycled Material Composite', scu: '0' }, null],
    ['fractional SCU with cSCU', { ...ok, scu: '2.5' }, null],
    ['out-of-range quality and negative amounts pass', { ...ok, quality: '5000', scu: '-1' }, null],
  ])('%s', (_, f, error) => {
    const rules = stockFormRules(f.name, MATERIALS);
    expect(stockFormError(fields(f), rules, CLAN, MEMBERS)).toBe(error);
  });

  it.each([
    [
      'clan material with cSCU',
      { ...ok, name: 'quantanium', location: '  Lorville ' },
      '{"catalogItemId":"m-quan","ownerType":"org","quantity":0,"scu":2,"cscu":200,"quality":750,"locationName":"Lorville"}',
    ],
    [
      'member gem without location',
      {
        ...ok,
        name: 'Hadanite',
        owner: ' Ann ',
        quantity: '2.9',
        scu: '5',
        cscu: '7',
        quality: '',
      },
      '{"catalogItemId":"m-hada","ownerType":"user","ownerMembershipId":"ms-ann","quantity":2,"quality":0}',
    ],
    [
      'salvage sends quality 0 and no cSCU',
      {
        ...ok,
        name: 'Recycled Material Composite',
        quality: '640',
        scu: '3,0',
        cscu: '300',
        location: ' ',
      },
      '{"catalogItemId":"m-rmc","ownerType":"org","quantity":0,"scu":3,"quality":0}',
    ],
    [
      'a member named like the clan is still the clan',
      { ...ok, owner: 'red FLEET', scu: '1,25', cscu: '125' },
      '{"catalogItemId":"m-quan","ownerType":"org","quantity":0,"scu":1.25,"cscu":125,"quality":750}',
    ],
  ])('%s', (_, f, json) => {
    const rules = stockFormRules(f.name, MATERIALS);
    expect(JSON.stringify(stockWriteBody(fields(f), rules, CLAN, MEMBERS))).toBe(json);
  });
});
