import { describe, expect, it } from 'vitest';
import { craftQueueBody } from './craft-queue-body';
import { fieldNumber } from './field-number';
import { EMPTY_PROPOSAL, transferProposal } from './transfer-proposal';

describe('fieldNumber', () => {
  it.each([
    ['', undefined],
    ['   ', undefined],
    ['abc', undefined],
    ['0', 0],
    ['3', 3],
    ['2.5', 2.5],
    ['2,5', 2.5],
    ['-1', -1],
    ['1e3', 1000],
  ])('%j reads %j', (text, value) => {
    expect(fieldNumber(text)).toBe(value);
  });
});

describe('craftQueueBody', () => {
  it.each([
    [
      { owner: 'org', quantity: '', location: '' },
      { outputOwnerType: 'org', quantity: 1 },
    ],
    [
      { owner: 'user', quantity: '4', location: '' },
      { outputOwnerType: 'user', quantity: 4 },
    ],
    [
      { owner: 'org', quantity: '0', location: '  Hangar · Area18 ' },
      { outputOwnerType: 'org', quantity: 0, locationName: '  Hangar · Area18 ' },
    ],
    [
      { owner: 'org', quantity: '2.5', location: ' ' },
      { outputOwnerType: 'org', quantity: 2.5, locationName: ' ' },
    ],
  ] as const)('%j sends %j', (fields, expected) => {
    expect(craftQueueBody('r9', fields)).toEqual({ recipeId: 'r9', ...expected });
  });

  it('leaves the location member out when the field is empty', () => {
    expect(
      'locationName' in craftQueueBody('r9', { owner: 'org', quantity: '1', location: '' }),
    ).toBe(false);
  });
});

describe('transferProposal', () => {
  it('sends only the kinds when every other field is empty', () => {
    expect(transferProposal('c1', EMPTY_PROPOSAL)).toEqual({
      body: { catalogItemId: 'c1', fromOwnerType: 'user', toOwnerType: 'org' },
    });
  });

  it.each([
    [
      { to: 'user', member: 'ms-2' },
      { toOwnerType: 'user', toOwnerMembershipId: 'ms-2' },
    ],
    [{ to: 'org', member: 'ms-2' }, { toOwnerType: 'org' }],
    [
      { from: 'org', to: 'org' },
      { fromOwnerType: 'org', toOwnerType: 'org' },
    ],
    [{ scu: '3' }, { scu: 3 }],
    [
      { quantity: '2', scu: '0.5', quality: '650' },
      { quantity: 2, scu: 0.5, quality: 650 },
    ],
    [{ quantity: '0' }, { quantity: 0 }],
    [{ destination: ' Hangar · Area18 ' }, { toLocationName: ' Hangar · Area18 ' }],
  ] as const)('%j sends %j', (changes, expected) => {
    const outcome = transferProposal('c1', { ...EMPTY_PROPOSAL, ...changes });
    expect(outcome).toEqual({
      body: { catalogItemId: 'c1', fromOwnerType: 'user', toOwnerType: 'org', ...expected },
    });
  });

  it('refuses a member destination without a member, in one text for both languages', () => {
    const outcome = transferProposal('c1', { ...EMPTY_PROPOSAL, to: 'user', scu: '3' });
    expect(outcome).toEqual({ error: 'to_member_required' });
  });
});
