import { describe, expect, it } from 'vitest';
import type { Blueprint } from '../../api';
import { member } from '../../test/stock-records';
import {
  ALL_TYPES,
  counterText,
  filterBlueprints,
  mayTick,
  memberColumns,
  ownMembershipId,
  typeList,
  withOwnership,
} from './blueprint-rules';

const bp = (id: string, name: string, type: string | null = null, owners: string[] = []) =>
  ({ id, name, type, size: null, grade: null, owners }) as Blueprint;

const LIST: Blueprint[] = [
  bp('1', 'ORC-mkX Helmet', 'Char_Armor_Helmet'),
  bp('2', 'Arclight Pistol', 'WeaponPistol'),
  bp('3', 'ORC-mkX Core', 'Char_Armor_Core'),
  bp('4', 'Salvage Rig', ''),
  bp('5', 'Coda Pistol', 'WeaponPistol'),
  bp('6', 'Medpen', 'armor_lower'),
  bp('7', 'Mystery Box', null),
];

describe('typeList', () => {
  it('holds each non-empty type once, in character-code order (capitals first)', () => {
    expect(typeList(LIST)).toEqual([
      'Char_Armor_Core',
      'Char_Armor_Helmet',
      'WeaponPistol',
      'armor_lower',
    ]);
  });

  it('is empty without blueprints or types', () => {
    expect(typeList([])).toEqual([]);
    expect(typeList([bp('1', 'A', ''), bp('2', 'B', null)])).toEqual([]);
  });
});

describe('filterBlueprints and the counter', () => {
  it.each([
    ['no filter', '', ALL_TYPES, ['1', '2', '3', '4', '5', '6', '7'], '7'],
    ['a search in any case, trimmed', '  PISTOL ', ALL_TYPES, ['2', '5'], '2 / 7'],
    ['a type alone', '', 'Char_Armor_Core', ['3'], '1 / 7'],
    ['both together', 'orc', 'Char_Armor_Helmet', ['1'], '1 / 7'],
    ['a type that nothing has with the search', 'coda', 'Char_Armor_Core', [], '0 / 7'],
    ['a search of blanks only', '   ', ALL_TYPES, ['1', '2', '3', '4', '5', '6', '7'], '7'],
    ['a type equal only in another case', '', 'weaponpistol', [], '0 / 7'],
  ])('%s', (_, search, type, ids, counter) => {
    const shown = filterBlueprints(LIST, { search, type });
    expect(shown.map((b) => b.id)).toEqual(ids);
    expect(counterText(shown.length, LIST.length)).toBe(counter);
  });

  it('reads 3 / 12 when a search keeps 3 of 12, and 12 when nothing is hidden', () => {
    const twelve = Array.from({ length: 12 }, (_, i) =>
      bp(String(i), i < 3 ? `Rifle ${i}` : `Helmet ${i}`),
    );
    const shown = filterBlueprints(twelve, { search: 'rifle', type: ALL_TYPES });
    expect(counterText(shown.length, twelve.length)).toBe('3 / 12');
    expect(counterText(12, 12)).toBe('12');
  });
});

describe('memberColumns', () => {
  const people = [
    member({ membership_id: 'm-zoe', display_name: 'zoe Park' }),
    member({ membership_id: 'm-ann-up', display_name: 'ANN Lee' }),
    member({ membership_id: 'm-eli', display_name: null, email: 'Eli@x.test' }),
    member({ membership_id: 'm-ann', display_name: 'ann Roe' }),
    member({ membership_id: 'm-ola', display_name: 'Ólafur' }),
    member({ membership_id: 'm-bo', display_name: 'Bo' }),
  ];

  it('sorts by short name in lower case, keeping the order of equal names', () => {
    expect(memberColumns(people, 'en').map((c) => [c.member.membership_id, c.short])).toEqual([
      ['m-ann-up', 'ANN'],
      ['m-ann', 'ann'],
      ['m-bo', 'Bo'],
      ['m-eli', 'Eli'],
      ['m-ola', 'Ólafur'],
      ['m-zoe', 'zoe'],
    ]);
  });

  it('compares under the language it is given', () => {
    const names = [
      member({ membership_id: 'a', display_name: 'Llosa' }),
      member({ membership_id: 'b', display_name: 'Luz' }),
      member({ membership_id: 'c', display_name: 'Ñu' }),
      member({ membership_id: 'd', display_name: 'Oro' }),
    ];
    // Spanish files Ñ between N and O; a plain code-unit sort would put it last.
    expect(memberColumns(names, 'es').map((c) => c.short)).toEqual(['Llosa', 'Luz', 'Ñu', 'Oro']);
  });
});

describe('own membership and who may tick', () => {
  const people = [
    member({ membership_id: 'm-1', email: 'Pat@x.test' }),
    member({ membership_id: 'm-2', email: 'pat@x.test' }),
    member({ membership_id: 'm-3', email: 'pat@x.test' }),
  ];
  const user = (email: string) => ({ email, display_name: null, is_platform_admin: false });

  it.each([
    ['the first exact e-mail match', 'pat@x.test', 'm-2'],
    ['case counts', 'PAT@x.test', undefined],
    ['no match', 'kim@x.test', undefined],
  ])('finds %s', (_, email, id) => {
    expect(ownMembershipId(user(email), people)).toBe(id);
  });

  it('finds nothing without a user or members', () => {
    expect(ownMembershipId(null, people)).toBeUndefined();
    expect(ownMembershipId(user('pat@x.test'), [])).toBeUndefined();
  });

  it.each([
    ['own column', 'm-2', 'm-2', false, true],
    ['another column', 'm-1', 'm-2', false, false],
    ['any column as a manager', 'm-1', 'm-2', true, true],
    ['any column as a manager without own membership', 'm-1', undefined, true, true],
    ['no column without own membership', 'm-1', undefined, false, false],
  ])('%s', (_, column, own, manager, allowed) => {
    expect(mayTick(column, own, manager)).toBe(allowed);
  });
});

describe('withOwnership', () => {
  const start = [bp('a', 'A', null, ['m1', 'm2']), bp('b', 'B', null, ['m2'])];

  it('adds at the end, or takes out every occurrence, on the named blueprint only', () => {
    const added = withOwnership(start, 'a', 'm3', true);
    expect(added.map((b) => b.owners)).toEqual([['m1', 'm2', 'm3'], ['m2']]);
    expect(added[1]).toBe(start[1]);
    const doubled = withOwnership(withOwnership(start, 'a', 'm1', true), 'a', 'm1', false);
    expect(doubled.map((b) => b.owners)).toEqual([['m2'], ['m2']]);
    expect(start[0].owners).toEqual(['m1', 'm2']);
  });

  it('undoing one change on the current list keeps an overlapping change to another cell', () => {
    // Tick a/m3 and untick b/m2 at once; the first is refused afterwards.
    let list = withOwnership(start, 'a', 'm3', true);
    list = withOwnership(list, 'b', 'm2', false);
    list = withOwnership(list, 'a', 'm3', false);
    expect(list.map((b) => b.owners)).toEqual([['m1', 'm2'], []]);
  });

  it('undoing a refused untick puts the member back at the end', () => {
    let list = withOwnership(start, 'a', 'm1', false);
    list = withOwnership(list, 'a', 'm4', true);
    list = withOwnership(list, 'a', 'm1', true);
    expect(list[0].owners).toEqual(['m2', 'm4', 'm1']);
  });
});
