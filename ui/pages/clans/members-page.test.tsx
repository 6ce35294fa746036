import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { MembersPage } from './members-page';
import { makeMember, renderRoute } from '../../test/clan-support';

const endpoints = vi.hoisted(() => ({
  listMembers: vi.fn(),
  listRoles: vi.fn(),
  approveMember: vi.fn(),
  rejectMember: vi.fn(),
  setMemberRoles: vi.fn(),
}));
vi.mock('../../api/endpoints', async (original) => ({
  ...(await original<typeof import('../../api/endpoints')>()),
  ...endpoints,
}));

const ROLES = [
  { key: 'tesoro', label: 'Treasury' },
  { key: 'minero', label: 'Miner' },
  { key: 'chatarrero', label: 'Salvager' },
  { key: 'crafter', label: 'Crafter' },
  { key: 'usuario', label: 'User' },
];

const OWNER = makeMember({
  membership_id: 'm1',
  is_owner: true,
  management_level: 'admin',
  roles: ['tesoro'],
});
const MINER = makeMember({
  membership_id: 'm2',
  display_name: null,
  email: 'zed@brask.io',
  roles: ['chatarrero', 'piloto'],
});
const WAITING = makeMember({ membership_id: 'm3', display_name: 'Bo', status: 'pending' });
const ODD = makeMember({ membership_id: 'm4', display_name: 'Cy', status: 'suspended' });

function membersPage(level = 'admin', platformAdmin = false) {
  signInAs(makeUser({ is_platform_admin: platformAdmin }), [
    makeMembership({ management_level: level }),
  ]);
  const user = userEvent.setup();
  renderRoute('/clan/:orgId/members', <MembersPage />, '/clan/7/members');
  return user;
}

/** The table row of the member shown under this name. */
function row(name: string): HTMLElement {
  const cell = Array.from(document.querySelectorAll('.mn')).find((n) => n.textContent === name);
  if (!cell) throw new Error(`no row for ${name}`);
  return cell.closest('tr')!;
}
const header = () => screen.getAllByRole('columnheader').map((th) => th.textContent);

beforeEach(() => {
  vi.clearAllMocks();
  endpoints.listMembers.mockResolvedValue({ members: [OWNER, MINER, WAITING, ODD] });
  endpoints.listRoles.mockResolvedValue({ roles: ROLES });
  endpoints.approveMember.mockResolvedValue(undefined);
  endpoints.rejectMember.mockResolvedValue(undefined);
  endpoints.setMemberRoles.mockResolvedValue(undefined);
});
afterEach(() => signOutState());

describe('member table', () => {
  it('loads members and roles of the clan and shows a row per member', async () => {
    membersPage();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await screen.findByRole('table');
    expect(endpoints.listMembers).toHaveBeenCalledWith('7');
    expect(endpoints.listRoles).toHaveBeenCalled();
    expect(document.querySelector('.page-h .meta')).toHaveTextContent(/^\/\/ 4$/);
    expect(header()).toEqual(['Member', 'Status', 'Level', 'Roles', 'Actions']);

    const owner = row('Ana Ruiz');
    expect(within(owner).getByText('Owner')).toHaveClass('badge', 'amber');
    expect(within(owner).getByText('admin')).toBeInTheDocument();
    expect(within(owner).getByText('Treasury')).toHaveClass('badge');

    const miner = row('zed@brask.io');
    expect(miner.querySelector('.avatar')).toHaveTextContent(/^Z$/);
    const minerRoles = Array.from(miner.querySelectorAll('.roles-cell .badge'));
    expect(minerRoles.map((b) => b.textContent)).toEqual(['Salvager', 'piloto']);
    expect(within(row('Bo')).getByText('—')).toBeInTheDocument();
  });

  it.each([
    ['Ana Ruiz', 'on', 'Active', ['Edit roles']],
    ['zed@brask.io', 'on', 'Active', ['Edit roles', 'Remove']],
    ['Bo', 'pend', 'Pending', ['Approve', 'Reject']],
    ['Cy', 'pend', 'Pending', ['Edit roles', 'Remove']],
  ])('row %s: dot %s, %s, actions %j', async (name, dot, label, actions) => {
    membersPage();
    await screen.findByRole('table');
    const r = row(name);
    expect(r.querySelector('.dot')).toHaveClass(dot);
    expect(within(r).getByText(label)).toBeInTheDocument();
    const buttons = within(r.lastElementChild as HTMLElement).getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(actions);
  });

  it.each([
    ['encargado', false, true],
    ['admin', false, true],
    ['member', true, true],
    ['member', false, false],
  ])('level %s, platform admin %s: actions column %s', async (level, admin, shown) => {
    membersPage(level, admin);
    await screen.findByRole('table');
    expect(header().includes('Actions')).toBe(shown);
    expect(screen.queryByRole('button', { name: 'Approve' }) !== null).toBe(shown);
  });

  it('shows Retry as plain text when the load fails', async () => {
    endpoints.listRoles.mockRejectedValue(new Error('offline'));
    membersPage();
    const retry = await screen.findByText('Retry');
    expect(retry.tagName).not.toBe('BUTTON');
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('shows an empty table for a clan without members', async () => {
    endpoints.listMembers.mockResolvedValue({ members: [] });
    membersPage();
    await screen.findByRole('table');
    expect(document.querySelector('.page-h .meta')).toHaveTextContent('// 0');
  });
});

describe('actions', () => {
  it.each([
    ['Bo', 'Approve', 'approveMember', 'm3'],
    ['Bo', 'Reject', 'rejectMember', 'm3'],
    ['zed@brask.io', 'Remove', 'rejectMember', 'm2'],
  ] as const)('%s: %s sends its request and reloads', async (name, button, call, id) => {
    const user = membersPage();
    await screen.findByRole('table');
    await user.click(within(row(name)).getByRole('button', { name: button }));
    expect(endpoints[call]).toHaveBeenCalledWith('7', id);
    await vi.waitFor(() => expect(endpoints.listMembers).toHaveBeenCalledTimes(2));
    await screen.findByRole('table');
  });

  it('keeps each row busy until its own request ends, whatever other rows do', async () => {
    const second = makeMember({ membership_id: 'm5', display_name: 'Di', status: 'pending' });
    endpoints.listMembers.mockResolvedValue({ members: [OWNER, WAITING, second] });
    const answers: Record<string, () => void> = {};
    endpoints.approveMember.mockImplementation(
      (_org: string, id: string) => new Promise<void>((done) => (answers[id] = done)),
    );
    const user = membersPage();
    await screen.findByRole('table');
    const approve = (name: string) => within(row(name)).getByRole('button', { name: 'Approve' });
    await user.click(approve('Bo'));
    await user.click(approve('Di'));
    expect(approve('Bo')).toBeDisabled();
    expect(approve('Di')).toBeDisabled();
    // A second press on a busy row sends nothing.
    await user.click(approve('Bo'));
    expect(endpoints.approveMember).toHaveBeenCalledTimes(2);

    answers.m5();
    await vi.waitFor(() => expect(endpoints.listMembers).toHaveBeenCalledTimes(2));
    await screen.findByRole('table');
    expect(approve('Bo')).toBeDisabled();
    expect(within(row('Bo')).getByRole('button', { name: 'Reject' })).toBeDisabled();
    answers.m3();
    await vi.waitFor(() => expect(endpoints.listMembers).toHaveBeenCalledTimes(3));
    await screen.findByRole('table');
    expect(approve('Bo')).toBeEnabled();
  });

  it('does not reload after a failed action', async () => {
    endpoints.approveMember.mockRejectedValue(new Error('409'));
    const user = membersPage();
    await screen.findByRole('table');
    await user.click(within(row('Bo')).getByRole('button', { name: 'Approve' }));
    await vi.waitFor(() =>
      expect(within(row('Bo')).getByRole('button', { name: 'Approve' })).toBeEnabled(),
    );
    expect(endpoints.listMembers).toHaveBeenCalledTimes(1);
  });
});

describe('role editor', () => {
  const chips = (r: HTMLElement) =>
    Array.from(r.querySelectorAll('.role-chip')).map((c) => [
      c.textContent,
      c.classList.contains('on'),
    ]);

  it('shows the catalogue in order with the member’s keys on, and saves in picking order', async () => {
    const user = membersPage();
    await screen.findByRole('table');
    const r = row('zed@brask.io');
    await user.click(within(r).getByRole('button', { name: 'Edit roles' }));
    expect(chips(r)).toEqual([
      ['Treasury', false],
      ['Miner', false],
      ['Salvager', true],
      ['Crafter', false],
      ['User', false],
    ]);
    // The actions cell is empty while editing.
    expect(within(r.lastElementChild as HTMLElement).queryAllByRole('button')).toHaveLength(0);
    await user.click(within(r).getByRole('button', { name: 'Treasury' }));
    await user.click(within(r).getByRole('button', { name: 'Salvager' }));
    await user.click(within(r).getByRole('button', { name: 'Miner' }));
    await user.click(within(r).getByRole('button', { name: 'Salvager' }));
    await user.click(within(r).getByRole('button', { name: 'Save' }));
    // The unknown key stays where it was; new keys go to the end in the order picked.
    expect(endpoints.setMemberRoles).toHaveBeenCalledWith('7', 'm2', [
      'piloto',
      'tesoro',
      'minero',
      'chatarrero',
    ]);
    await vi.waitFor(() => expect(endpoints.listMembers).toHaveBeenCalledTimes(2));
    await screen.findByRole('table');
    expect(document.querySelector('.role-edit')).toBeNull();
  });

  it('saves an empty list when every chip is off', async () => {
    const user = membersPage();
    await screen.findByRole('table');
    const r = row('Ana Ruiz');
    await user.click(within(r).getByRole('button', { name: 'Edit roles' }));
    await user.click(within(r).getByRole('button', { name: 'Treasury' }));
    await user.click(within(r).getByRole('button', { name: 'Save' }));
    expect(endpoints.setMemberRoles).toHaveBeenCalledWith('7', 'm1', []);
  });

  it('edits one member at a time and Cancel sends nothing', async () => {
    const user = membersPage();
    await screen.findByRole('table');
    await user.click(within(row('Ana Ruiz')).getByRole('button', { name: 'Edit roles' }));
    await user.click(within(row('Ana Ruiz')).getByRole('button', { name: 'Miner' }));
    await user.click(within(row('zed@brask.io')).getByRole('button', { name: 'Edit roles' }));
    expect(document.querySelectorAll('.role-edit')).toHaveLength(1);
    expect(within(row('Ana Ruiz')).getByText('Treasury')).toHaveClass('badge');
    await user.click(within(row('Ana Ruiz')).getByRole('button', { name: 'Edit roles' }));
    // Unsaved choices were discarded when the editor moved away.
    expect(chips(row('Ana Ruiz')).filter(([, on]) => on)).toEqual([['Treasury', true]]);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(document.querySelector('.role-edit')).toBeNull();
    expect(endpoints.setMemberRoles).not.toHaveBeenCalled();
  });

  it('stays open with its selection after a failed save', async () => {
    endpoints.setMemberRoles.mockRejectedValue(new Error('400'));
    const user = membersPage();
    await screen.findByRole('table');
    const r = row('zed@brask.io');
    await user.click(within(r).getByRole('button', { name: 'Edit roles' }));
    await user.click(within(r).getByRole('button', { name: 'Crafter' }));
    await user.click(within(r).getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(within(r).getByRole('button', { name: 'Save' })).toBeEnabled());
    expect(chips(r).filter(([, on]) => on)).toEqual([
      ['Salvager', true],
      ['Crafter', true],
    ]);
    expect(endpoints.listMembers).toHaveBeenCalledTimes(1);
  });
});
