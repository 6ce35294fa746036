import { describe, expect, it } from 'vitest';
import { clanInitials } from './clan-initials';
import { JOIN_CODE_MAX, joinCodeInput } from './join-code';
import { memberName } from './member-name';
import { badgeClass, ROLE_BADGES, roleBadge } from './role-badges';
import { roleLabel, toggleRole } from './role-selection';

describe('clanInitials', () => {
  it.each([
    ['red hollow traders', 'RH'],
    ['Redhollow', 'R'],
    [' red hollow', 'R'],
    ['red\t \nhollow', 'RH'],
    ['', ''],
    ['   ', ''],
    ['élite corps', 'ÉC'],
    ['🚀 rocket', '🚀R'],
  ])('%j gives %j', (name, initials) => {
    expect(clanInitials(name)).toBe(initials);
  });
});

describe('role badges', () => {
  it.each([
    ['tesoro', 'Treasury', 'badge amber'],
    ['minero', 'Miner', 'badge green'],
    ['chatarrero', 'Salvager', 'badge violet'],
    ['crafter', 'Crafter', 'badge'],
    ['usuario', 'User', 'badge mute'],
    ['piloto', 'piloto', 'badge mute'],
    ['toString', 'toString', 'badge mute'],
  ])('%s shows %s as %s', (key, label, cls) => {
    const badge = roleBadge(key);
    expect(badge.label).toBe(label);
    expect(badgeClass(badge.tone)).toBe(cls);
  });

  it('holds exactly the five role keys', () => {
    expect(Object.keys(ROLE_BADGES)).toEqual([
      'tesoro',
      'minero',
      'chatarrero',
      'crafter',
      'usuario',
    ]);
  });
});

describe('toggleRole', () => {
  it('appends a new key at the end, keeping the order the keys were picked', () => {
    let keys = toggleRole(['chatarrero'], 'tesoro');
    keys = toggleRole(keys, 'minero');
    expect(keys).toEqual(['chatarrero', 'tesoro', 'minero']);
  });

  it('removes a key that is selected and leaves the input untouched', () => {
    const before = ['tesoro', 'minero'];
    expect(toggleRole(before, 'tesoro')).toEqual(['minero']);
    expect(toggleRole(toggleRole(before, 'tesoro'), 'minero')).toEqual([]);
    expect(before).toEqual(['tesoro', 'minero']);
  });
});

describe('roleLabel', () => {
  const roles = [
    { key: 'tesoro', label: 'Treasury' },
    { key: 'minero', label: 'Miner' },
  ];
  it.each([
    ['minero', 'Miner'],
    ['piloto', 'piloto'],
  ])('%s reads %s', (key, label) => expect(roleLabel(roles, key)).toBe(label));
});

describe('joinCodeInput', () => {
  it.each([
    ['abc12', 'ABC12'],
    ['abcdefghijk', 'ABCDEFGHIJ'],
    [' ab ', ' AB '],
    ['straße', 'STRASSE'],
  ])('%j is kept as %j', (typed, kept) => {
    expect(joinCodeInput(typed)).toBe(kept);
    expect(joinCodeInput(typed).length).toBeLessThanOrEqual(JOIN_CODE_MAX);
  });
});

describe('memberName', () => {
  it.each([
    [{ display_name: 'Ana', email: 'ana@x.io' }, 'Ana'],
    [{ display_name: null, email: 'bo@x.io' }, 'bo@x.io'],
    [{ display_name: '', email: 'cy@x.io' }, 'cy@x.io'],
  ])('%j is shown as %s', (member, name) => expect(memberName(member)).toBe(name));
});
