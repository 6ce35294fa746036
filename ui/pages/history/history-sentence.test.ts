import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../api';
import { actorLabel, amountField, historySentence, recordOwner } from './history-sentence';

const base: HistoryRecord = {
  id: 'h1',
  at: '2026-12-17T03:04:05Z',
  kind: 'added',
  actor_membership_id: 'm1',
  actor_email: 'ana@example.org',
  actor_name: 'Ana',
  stock_id: 's1',
  catalog_item_id: 'c1',
  item_name: 'Quantanium',
  owner_type: 'org',
  owner_membership_id: null,
  owner_name: null,
  owner_email: null,
  quality: 620,
  location_name: 'Area18',
  before: null,
  after: { quantity: null, scu: 12, cscu: 1200 },
  changes: [],
  transfer_id: null,
  counterpart_owner_type: null,
  counterpart_name: null,
  counterpart_email: null,
  source: 'api',
};

const CASES: [name: string, patch: Partial<HistoryRecord>, english: string, spanish: string][] = [
  ['an addition', {}, 'added 12 SCU', 'añadió 12 SCU'],
  [
    'an addition in units',
    { after: { quantity: 3, scu: null, cscu: null } },
    'added 3 units',
    'añadió 3 unidades',
  ],
  [
    'an addition in cSCU only',
    { after: { quantity: null, scu: null, cscu: '250' } },
    'added 250 cSCU',
    'añadió 250 cSCU',
  ],
  [
    'a merge',
    { kind: 'merged', before: { scu: 10.25 }, after: { scu: 15.5 } },
    'added 5.25 SCU (now 15.5 SCU)',
    'añadió 5.25 SCU (ahora 15.5 SCU)',
  ],
  [
    'a deletion',
    { kind: 'deleted', before: { scu: 12, cscu: 1200 }, after: null },
    'deleted 12 SCU',
    'borró 12 SCU',
  ],
  [
    'an edit of quality',
    { kind: 'edited', changes: [{ field: 'quality', from: 500, to: 620 }] },
    'quality 500 → 620',
    'calidad 500 → 620',
  ],
  [
    'an edit of several fields',
    {
      kind: 'edited',
      changes: [
        { field: 'item', from: 'Gold', to: 'Agricium' },
        { field: 'location_name', from: null, to: 'Lorville' },
        { field: 'owner', from: 'org', to: 'bo@example.org' },
        { field: 'scu', from: 12, to: 7.125 },
      ],
    },
    'item Gold → Agricium, location — → Lorville, owner Red Dust → bo@example.org, SCU 12 → 7.13',
    'item Gold → Agricium, ubicación — → Lorville, propietario Red Dust → bo@example.org, SCU 12 → 7.13',
  ],
  [
    'an edit of an unknown field',
    { kind: 'edited', changes: [{ field: 'colour', from: 'red', to: 'blue' }] },
    'colour red → blue',
    'colour red → blue',
  ],
  ['an edit without changes', { kind: 'edited' }, 'edited', 'editó'],
  [
    'a transfer out to a member',
    {
      kind: 'transfer_out',
      before: { scu: 12 },
      after: { scu: 7 },
      counterpart_owner_type: 'user',
      counterpart_name: 'Bo',
      counterpart_email: 'bo@example.org',
    },
    'transferred 5 SCU to Bo',
    'transfirió 5 SCU a Bo',
  ],
  [
    'a transfer out that took the whole row',
    {
      kind: 'transfer_out',
      before: { quantity: 4 },
      after: null,
      counterpart_owner_type: 'user',
      counterpart_email: 'bo@example.org',
    },
    'transferred 4 units to bo@example.org',
    'transfirió 4 unidades a bo@example.org',
  ],
  [
    'a transfer in from the clan into a new row',
    { kind: 'transfer_in', before: null, after: { scu: 5 }, counterpart_owner_type: 'org' },
    'received 5 SCU from Red Dust',
    'recibió 5 SCU de Red Dust',
  ],
  [
    'a transfer in without a named party',
    { kind: 'transfer_in', before: { scu: 1 }, after: { scu: 3 }, counterpart_owner_type: 'user' },
    'received 2 SCU from —',
    'recibió 2 SCU de —',
  ],
  ['an unknown kind', { kind: 'archived' }, 'changed', 'cambió'],
];

describe('historySentence', () => {
  it.each(CASES)('tells %s', (_name, patch, english, spanish) => {
    const record = { ...base, ...patch };
    expect(historySentence(record, 'Red Dust', i18next.getFixedT('en'))).toBe(english);
    expect(historySentence(record, 'Red Dust', i18next.getFixedT('es'))).toBe(spanish);
  });
});

describe('amountField', () => {
  it.each([
    [[{ scu: 1 }, null], 'scu'],
    [[null, { scu: '0' }], 'scu'],
    [[{ scu: null, cscu: 5 }, { scu: '' }], 'cscu'],
    [[{ quantity: 2 }, { quantity: 3 }], 'quantity'],
    [[null, undefined], 'quantity'],
  ] as const)('%j is told in %s', (sides, field) => {
    expect(amountField(...sides)).toBe(field);
  });
});

describe('actorLabel and recordOwner', () => {
  it('prefer the name, then the e-mail, then a dash', () => {
    expect(actorLabel(base)).toBe('Ana');
    expect(actorLabel({ ...base, actor_name: null })).toBe('ana@example.org');
    expect(actorLabel({ ...base, actor_name: null, actor_email: null })).toBe('—');
    expect(recordOwner(base, 'Red Dust')).toBe('Red Dust');
    const user = { ...base, owner_type: 'user', owner_email: 'bo@example.org' };
    expect(recordOwner({ ...user, owner_name: 'Bo' }, 'Red Dust')).toBe('Bo');
    expect(recordOwner(user, 'Red Dust')).toBe('bo@example.org');
    expect(recordOwner({ ...user, owner_email: null }, 'Red Dust')).toBe('—');
  });
});
