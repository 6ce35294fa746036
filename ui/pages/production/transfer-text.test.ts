import { describe, expect, it } from 'vitest';
import { amountText, clanLabel, partyLabel } from './transfer-text';

describe('partyLabel', () => {
  it.each([
    ['org', 'ana@brask.io', 'Red Hollow', 'Red Hollow'],
    ['org', null, 'Clan', 'Clan'],
    ['user', 'ana@brask.io', 'Red Hollow', 'ana@brask.io'],
    ['user', null, 'Red Hollow', '—'],
    ['user', undefined, 'Red Hollow', '—'],
    ['user', '', 'Red Hollow', ''],
  ])('%s side with e-mail %j reads %j', (type, email, clan, text) => {
    expect(partyLabel(type, email, clan)).toBe(text);
  });

  it('labels the clan by the membership name, or "Clan" without a membership', () => {
    expect(clanLabel({ name: 'Iron Veil' })).toBe('Iron Veil');
    expect(clanLabel(undefined)).toBe('Clan');
  });
});

describe('amountText', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    [0, '—'],
    ['0', '—'],
    ['0.0', '—'],
    ['0,00', '—'],
    [-0, '—'],
    [2.5, '2.5'],
    ['2.50', '2.50'],
    [3, '3'],
    [0.125, '0.125'],
    [12.3456789, '12.3456789'],
    ['1,5', '1,5'],
  ])('%j reads %j', (value, text) => {
    expect(amountText(value)).toBe(text);
  });
});
