import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { JoinRequestsPage } from './join-requests-page';
import { makeMember, renderRoute } from '../../test/clan-support';

const endpoints = vi.hoisted(() => ({
  listMembers: vi.fn(),
  approveMember: vi.fn(),
  rejectMember: vi.fn(),
}));
vi.mock('../../api/endpoints', async (original) => ({
  ...(await original<typeof import('../../api/endpoints')>()),
  ...endpoints,
}));

const person = (id: string, name: string, status: string) =>
  makeMember({
    membership_id: id,
    display_name: name,
    email: `${name.toLowerCase()}@brask.io`,
    status,
  });

function requestsPage(joinCode: string | null = 'HXK7PQRT') {
  signInAs(makeUser(), [makeMembership({ management_level: 'admin', join_code: joinCode })]);
  const user = userEvent.setup();
  renderRoute('/clan/:orgId/join-requests', <JoinRequestsPage />, '/clan/7/join-requests');
  return user;
}

const meta = () => document.querySelector('.page-h .meta');

beforeEach(() => {
  vi.clearAllMocks();
  endpoints.listMembers.mockResolvedValue({
    members: [person('m1', 'Ana', 'active'), person('m2', 'Bo', 'pending')],
  });
  endpoints.approveMember.mockResolvedValue(undefined);
  endpoints.rejectMember.mockResolvedValue(undefined);
});
afterEach(() => signOutState());

describe('join requests page', () => {
  it('lists only the waiting requests, with their count', async () => {
    requestsPage();
    const table = await screen.findByRole('table');
    expect(meta()).toHaveTextContent(/^\/\/ 1$/);
    expect(within(table).getByText('Bo')).toBeInTheDocument();
    expect(within(table).queryByText('Ana')).toBeNull();
    expect(
      within(table)
        .getAllByRole('columnheader')
        .map((th) => th.textContent),
    ).toEqual(['Member', 'Actions']);
  });

  it('with no waiting requests shows // 0, the code panel and the empty text', async () => {
    endpoints.listMembers.mockResolvedValue({ members: [person('m1', 'Ana', 'active')] });
    requestsPage();
    expect(await screen.findByText('No pending requests.')).toBeInTheDocument();
    expect(meta()).toHaveTextContent(/^\/\/ 0$/);
    expect(screen.getByText('Clan invite code')).toBeInTheDocument();
    expect(document.querySelector('.code-val')).toHaveTextContent(/^HXK7PQRT$/);
    expect(screen.getByText('Share this code so people can request to join.')).toBeInTheDocument();
  });

  it.each([
    ['Approve', 'approveMember'],
    ['Reject', 'rejectMember'],
  ] as const)('%s sends its request and reloads the list', async (button, call) => {
    const user = requestsPage();
    await screen.findByRole('table');
    endpoints.listMembers.mockResolvedValue({ members: [person('m1', 'Ana', 'active')] });
    await user.click(screen.getByRole('button', { name: button }));
    expect(endpoints[call]).toHaveBeenCalledWith('7', 'm2');
    expect(await screen.findByText('No pending requests.')).toBeInTheDocument();
  });

  it('keeps a request busy while its own answer is out, when another row starts and ends', async () => {
    endpoints.listMembers.mockResolvedValue({
      members: [person('m2', 'Bo', 'pending'), person('m3', 'Cy', 'pending')],
    });
    let answerBo = () => {};
    endpoints.approveMember.mockImplementation((_org: string, id: string) =>
      id === 'm2'
        ? new Promise<void>((done) => (answerBo = done))
        : Promise.reject(new Error('409')),
    );
    const user = requestsPage();
    const table = await screen.findByRole('table');
    const buttons = (name: string) =>
      within(within(table).getByText(name).closest('tr')!).getAllByRole('button');
    await user.click(buttons('Bo')[0]);
    await user.click(buttons('Cy')[0]);
    // Cy's request failed and freed Cy's row only.
    await vi.waitFor(() => expect(buttons('Cy')[0]).toBeEnabled());
    expect(buttons('Bo').map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true]);
    answerBo();
    await vi.waitFor(() => expect(endpoints.listMembers).toHaveBeenCalledTimes(2));
  });

  it('copies the invite code and keeps saying so', async () => {
    const user = requestsPage();
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(await screen.findByRole('button', { name: 'Copied!' })).toBeInTheDocument();
    expect(await navigator.clipboard.readText()).toBe('HXK7PQRT');
  });

  it('shows a dash and offers no copy without a code', async () => {
    const user = requestsPage(null);
    expect(document.querySelector('.code-val')).toHaveTextContent(/^—$/);
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
  });

  it('shows Retry when the list cannot be loaded', async () => {
    endpoints.listMembers.mockRejectedValue(new Error('offline'));
    requestsPage();
    expect(await screen.findByText('Retry')).toHaveClass('form-err');
    expect(document.querySelector('.code-box')).not.toBeNull();
  });
});
