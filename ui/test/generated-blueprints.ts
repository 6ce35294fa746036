import type { Blueprint, Member } from '../api';

const MAKERS = ['ORC', 'Morozov', 'Pembroke', 'Novikov', 'Arclight', 'Karna', 'Behring', 'Atzkav'];
const ITEMS = ['Helmet', 'Core', 'Arms', 'Legs', 'Pistol', 'Rifle', 'LMG', 'Scope', 'Backpack'];
const TYPES = [
  'Char_Armor_Helmet',
  'Char_Armor_Core',
  'Char_Armor_Arms',
  'Char_Armor_Legs',
  'WeaponPistol',
  'WeaponRifle',
  'WeaponLMG',
  'WeaponAttachment',
  'Tool_MultiTool',
  '',
];
const GRADES = ['A', 'B', 'C', null];

/** A deterministic pseudo-random source, so every run measures the same data. */
function sequence(seed: number) {
  let state = seed;
  return (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
}

/** `count` active members, "Pilot 000" and on, for benchmarks. */
export function generatedMembers(count: number): Member[] {
  return Array.from({ length: count }, (_, i) => {
    const number = String(i).padStart(3, '0');
    return {
      membership_id: `gm${i}`,
      display_name: `Pilot${number} Crew`,
      email: `pilot${number}@x.test`,
      status: 'active',
      is_owner: i === 0,
      management_level: i === 0 ? 'admin' : 'member',
      roles: [],
    };
  });
}

/** `count` blueprints, each owned by some of `members`, for benchmarks. */
export function generatedBlueprints(count: number, members: readonly Member[]): Blueprint[] {
  const next = sequence(7);
  return Array.from({ length: count }, (_, i) => {
    const owners = members.filter(() => next(10) === 0).map((m) => m.membership_id);
    return {
      id: `gb${i}`,
      name: `${MAKERS[next(MAKERS.length)]}-${i} ${ITEMS[next(ITEMS.length)]} Mk${1 + next(9)}`,
      type: TYPES[next(TYPES.length)],
      size: next(5) === 0 ? null : 1 + next(4),
      grade: GRADES[next(GRADES.length)],
      owners,
    };
  });
}
