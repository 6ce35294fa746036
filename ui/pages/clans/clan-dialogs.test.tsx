import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api/api-error';
import type { Membership, User } from '../../api/records';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { renderClanList } from '../../test/clan-support';

const endpoints = vi.hoisted(() => ({ getMe: vi.fn(), createClan: vi.fn(), joinClan: vi.fn() }));
vi.mock('../../api/endpoints', async (original) => ({
  ...(await original<typeof import('../../api/endpoints')>()),
  ...endpoints,
}));

let served: { user: User; memberships: Membership[] };

function listPage() {
  const user = userEvent.setup();
  renderClanList();
  return user;
}

const dialog = () => screen.getByRole('dialog');

beforeEach(() => {
  vi.clearAllMocks();
  served = { user: makeUser(), memberships: [] };
  signInAs(served.user, served.memberships);
  endpoints.getMe.mockImplementation(async () => served);
});
afterEach(() => signOutState());

describe('create clan dialog', () => {
  async function openCreate() {
    const user = listPage();
    await user.click(screen.getByRole('button', { name: '+ Create clan' }));
    return user;
  }

  it('ignores a blank name: the button stays disabled and Enter sends nothing', async () => {
    const user = await openCreate();
    const field = within(dialog()).getByLabelText('Clan name');
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute('placeholder', 'Redhollow');
    await user.type(field, '   {Enter}');
    expect(within(dialog()).getByRole('button', { name: 'Create clan' })).toBeDisabled();
    expect(endpoints.createClan).not.toHaveBeenCalled();
  });

  it('submits the trimmed name on Enter, shows busy, then the code; copy and enter', async () => {
    let reply: (value: { id: string; join_code: string }) => void = () => undefined;
    endpoints.createClan.mockImplementation(() => new Promise((resolve) => (reply = resolve)));
    const user = await openCreate();
    await user.type(within(dialog()).getByLabelText('Clan name'), '  Red Hollow  {Enter}');
    expect(endpoints.createClan).toHaveBeenCalledWith('Red Hollow');
    expect(within(dialog()).getByRole('button', { name: 'Creating…' })).toBeDisabled();

    served.memberships = [makeMembership({ org_id: '42', name: 'Red Hollow' })];
    reply({ id: '42', join_code: 'HXK7PQRT' });
    expect(
      await within(dialog()).findByText('Clan created! Share this code to invite people:'),
    ).toBeInTheDocument();
    expect(dialog().querySelector('.code-val')).toHaveTextContent(/^HXK7PQRT$/);

    await user.click(within(dialog()).getByRole('button', { name: 'Copy' }));
    expect(await within(dialog()).findByRole('button', { name: 'Copied!' })).toBeInTheDocument();
    expect(await navigator.clipboard.readText()).toBe('HXK7PQRT');

    // The new clan already shows behind the dialog.
    expect(await screen.findByText('Red Hollow')).toBeInTheDocument();
    const loadsBefore = endpoints.getMe.mock.calls.length;
    await user.click(within(dialog()).getByRole('button', { name: 'ENTER →' }));
    expect(await screen.findByText('clan workspace')).toBeInTheDocument();
    expect(screen.getByTestId('location')).toHaveTextContent(/^\/clan\/42$/);
    expect(endpoints.getMe.mock.calls.length).toBe(loadsBefore + 1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('leaves the copy button alone when the clipboard refuses', async () => {
    endpoints.createClan.mockResolvedValue({ id: '42', join_code: 'HXK7PQRT' });
    const user = await openCreate();
    vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new Error('NotAllowedError'));
    await user.type(within(dialog()).getByLabelText('Clan name'), 'Red{Enter}');
    await user.click(await within(dialog()).findByRole('button', { name: 'Copy' }));
    expect(within(dialog()).getByRole('button', { name: 'Copy' })).toBeInTheDocument();
  });

  it.each([
    [new ApiError(409, 'a clan with that name exists'), 'a clan with that name exists'],
    [new TypeError('Failed to fetch'), 'error'],
  ])('shows the failure %s as %j without prefix and keeps the name', async (failure, text) => {
    endpoints.createClan.mockRejectedValue(failure);
    const user = await openCreate();
    const field = within(dialog()).getByLabelText('Clan name');
    await user.type(field, 'Red Hollow');
    await user.click(within(dialog()).getByRole('button', { name: 'Create clan' }));
    expect(await within(dialog()).findByText(text)).toHaveClass('form-err');
    expect(dialog().querySelector('.form-err')).toHaveTextContent(new RegExp(`^${text}$`));
    expect(field).toHaveValue('Red Hollow');
    expect(within(dialog()).getByRole('button', { name: 'Create clan' })).toBeEnabled();
  });

  it('closes without entering anything on Escape', async () => {
    const user = await openCreate();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('location')).toHaveTextContent(/^\/clans$/);
  });

  it('closed after creating, leaves the new clan in the list', async () => {
    endpoints.createClan.mockImplementation(async () => {
      served.memberships = [makeMembership({ org_id: '42', name: 'Red Hollow' })];
      return { id: '42', join_code: 'HXK7PQRT' };
    });
    const user = await openCreate();
    await user.type(within(dialog()).getByLabelText('Clan name'), 'Red Hollow{Enter}');
    await within(dialog()).findByText('HXK7PQRT');
    await user.click(within(dialog()).getByRole('button', { name: 'close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('location')).toHaveTextContent(/^\/clans$/);
    expect(document.querySelector('.clan .nm')).toHaveTextContent('Red Hollow');
  });
});

describe('join clan dialog', () => {
  async function openJoin() {
    const user = listPage();
    await user.click(screen.getByRole('button', { name: 'Join' }));
    return user;
  }

  it('upper-cases what is typed and takes at most 10 characters', async () => {
    const user = await openJoin();
    const field = within(dialog()).getByLabelText('Invite code');
    expect(field).toHaveFocus();
    await user.type(field, 'abc12');
    expect(field).toHaveValue('ABC12');
    await user.clear(field);
    await user.type(field, 'abcdefghijk');
    expect(field).toHaveValue('ABCDEFGHIJ');
  });

  it('sends the trimmed code, then shows the green text and Back; the new clan waits behind', async () => {
    endpoints.joinClan.mockImplementation(async () => {
      served.memberships = [makeMembership({ status: 'pending', name: 'Blue Sun' })];
    });
    const user = await openJoin();
    await user.type(within(dialog()).getByLabelText('Invite code'), ' abc12 {Enter}');
    expect(endpoints.joinClan).toHaveBeenCalledWith('ABC12');
    const ok = await within(dialog()).findByText('Request sent — pending approval.');
    expect(ok).toHaveClass('form-ok');
    expect(within(dialog()).queryByRole('button', { name: 'Join' })).toBeNull();
    expect(await screen.findByText('WAITING')).toBeInTheDocument();
    await user.click(within(dialog()).getByRole('button', { name: 'Back' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    new ApiError(409, 'already a member'),
    new ApiError(404, 'unknown code'),
    new TypeError('Failed to fetch'),
  ])('always reads "not found" on failure (%s) and keeps the code', async (failure) => {
    endpoints.joinClan.mockRejectedValue(failure);
    const user = await openJoin();
    const field = within(dialog()).getByLabelText('Invite code');
    await user.type(field, 'zzz');
    await user.click(within(dialog()).getByRole('button', { name: 'Join' }));
    expect(await within(dialog()).findByText('Invalid code or clan not found.')).toHaveClass(
      'form-err',
    );
    expect(field).toHaveValue('ZZZ');
    expect(within(dialog()).getByRole('button', { name: 'Join' })).toBeEnabled();
  });

  it('ignores a blank code', async () => {
    const user = await openJoin();
    await user.type(within(dialog()).getByLabelText('Invite code'), '  {Enter}');
    expect(within(dialog()).getByRole('button', { name: 'Join' })).toBeDisabled();
    expect(endpoints.joinClan).not.toHaveBeenCalled();
  });
});
