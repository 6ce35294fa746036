import type { Location, Material, Member, Membership } from '../api';

/** A small catalogue covering every rule of the stock form. */
export const MATERIALS: Material[] = [
  { id: 'm-quan', name: 'Quantanium', material_type: 'mineria_material', uses_cscu: true },
  { id: 'm-agri', name: 'Agricium', material_type: 'mineria_material', uses_cscu: null },
  { id: 'm-hada', name: 'Hadanite', material_type: 'mineria_gema', uses_cscu: false },
  { id: 'm-rmc', name: 'Recycled Material Composite', material_type: 'salvage', uses_cscu: false },
  { id: 'm-ore', name: 'Iron', material_type: 'mineria_material', uses_cscu: false },
  { id: 'm-ore2', name: 'IRON', material_type: 'mineria_material', uses_cscu: true },
];

export const LOCATIONS: Location[] = [
  { id: 'l1', name: 'Lorville', context: 'Hurston', custom: false },
  { id: 'l2', name: 'My Hangar', context: null, custom: true },
];

export function member(fields: Partial<Member> & { membership_id: string }): Member {
  return {
    display_name: null,
    email: `${fields.membership_id}@x.test`,
    status: 'active',
    is_owner: false,
    management_level: 'member',
    roles: [],
    ...fields,
  };
}

export const CLAN = 'Red Fleet';

/** The caller's membership of the Red Fleet: a plain miner unless `fields` say otherwise. */
export function membership(fields: Partial<Membership> = {}): Membership {
  return {
    org_id: 'o1',
    name: CLAN,
    slug: 'red',
    status: 'active',
    is_owner: false,
    roles: ['minero'],
    management_level: 'member',
    ...fields,
  };
}

export const MEMBERS: Member[] = [
  member({ membership_id: 'ms-ann', display_name: 'Ann', email: 'ann@x.test' }),
  member({ membership_id: 'ms-bo', display_name: null, email: 'bo@x.test' }),
  member({ membership_id: 'ms-red', display_name: 'Red Fleet', email: 'red@x.test' }),
  member({ membership_id: 'ms-ann2', display_name: 'Ann', email: 'ann2@x.test' }),
];
