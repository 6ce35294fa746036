import { describe, expect, it } from 'vitest';
import type { Membership, User } from '../api/records';
import { findMembership, isClanManager, showsClanGroup } from './current-membership';
import { CLAN_NAV, OPERATION_NAV, clanHref, navItemHref } from './nav-items';
import { avatarLetter, shownUserName } from './person-name';

const user = (over: Partial<User> = {}): User => ({
  display_name: 'Ana',
  email: 'ana@x.io',
  is_platform_admin: false,
  ...over,
});
const membership = (over: Partial<Membership> = {}): Membership => ({
  org_id: '7',
  name: 'Red Hollow',
  slug: 'red-hollow',
  status: 'active',
  is_owner: false,
  roles: [],
  management_level: 'member',
  ...over,
});

describe('manager and sidebar tests', () => {
  it.each([
    ['platform admin, no membership', user({ is_platform_admin: true }), undefined, true, true],
    ['level admin', user(), membership({ management_level: 'admin' }), true, true],
    ['level encargado', user(), membership({ management_level: 'encargado' }), true, false],
    ['owner of level member', user(), membership({ is_owner: true }), false, false],
    ['level member', user(), membership(), false, false],
    [
      'level Admin in the wrong case',
      user(),
      membership({ management_level: 'Admin' }),
      false,
      false,
    ],
    ['no user, no membership', null, undefined, false, false],
  ])('%s: manager %s, clan group %s', (_name, u, m, manager, group) => {
    expect(isClanManager(u, m)).toBe(manager);
    expect(showsClanGroup(u, m)).toBe(group);
  });

  it('finds the membership by clan id compared as text', () => {
    const list = [membership({ org_id: '7' }), membership({ org_id: 12 as unknown as string })];
    expect(findMembership(list, '12')).toBe(list[1]);
    expect(findMembership(list, '8')).toBeUndefined();
    expect(findMembership(list, undefined)).toBeUndefined();
  });
});

describe('profile name', () => {
  it.each([
    [user(), 'Ana', 'A'],
    [user({ display_name: null, email: 'zed@x.io' }), 'zed@x.io', 'Z'],
    [user({ display_name: '', email: 'zed@x.io' }), 'zed@x.io', 'Z'],
    [user({ display_name: null, email: '' }), '?', '?'],
    [null, '?', '?'],
    [user({ display_name: 'éva' }), 'éva', 'É'],
  ])('%j shows %s with avatar %s', (u, name, letter) => {
    expect(shownUserName(u)).toBe(name);
    expect(avatarLetter(shownUserName(u))).toBe(letter);
  });
});

describe('navigation items', () => {
  it('lists the two groups in their fixed order, only the overview exact', () => {
    expect(OPERATION_NAV.map((i) => [i.path, i.icon, i.labelKey])).toEqual([
      ['', '▮', 'nav.overview'],
      ['inventory', '▤', 'nav.inventory'],
      ['blueprints', '❏', 'nav.blueprints'],
      ['crafting', '⚒', 'nav.crafting'],
      ['requests', '▸', 'nav.requests'],
      ['transfers', '⇄', 'nav.transfers'],
      ['history', '☰', 'nav.history'],
    ]);
    expect(CLAN_NAV.map((i) => [i.path, i.icon, i.labelKey])).toEqual([
      ['members', '☷', 'nav.members'],
      ['join-requests', '✦', 'nav.joinRequests'],
      ['roles', '◈', 'nav.roles'],
    ]);
    expect([...OPERATION_NAV, ...CLAN_NAV].filter((i) => i.exact)).toEqual([OPERATION_NAV[0]]);
  });

  it('builds addresses under the clan, encoding the id', () => {
    expect(navItemHref('7', OPERATION_NAV[0])).toBe('/clan/7');
    expect(navItemHref('7', CLAN_NAV[1])).toBe('/clan/7/join-requests');
    expect(clanHref('a/b')).toBe('/clan/a%2Fb');
  });
});
