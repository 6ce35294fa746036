import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Membership, User } from '../api/records';
import { markNoReply } from '../api/no-reply';
import { useAuth } from '../auth/use-auth';
import { ClanShell } from './clan-shell';
import { makeMembership, makeUser, renderAt, signInAs, signOutState } from '../test/frame-support';

const endpoints = vi.hoisted(() => ({ getMe: vi.fn() }));
vi.mock('../api/endpoints', async (original) => ({
  ...(await original<typeof import('../api/endpoints')>()),
  ...endpoints,
}));

function Page({ name }: { name: string }) {
  return <p>{name} page</p>;
}

function shellAt(...entries: string[]) {
  return renderAt(
    <Routes>
      <Route path="/clan/:orgId" element={<ClanShell />}>
        <Route index element={<Page name="overview" />} />
        <Route path="inventory/*" element={<Page name="inventory" />} />
        <Route path="members" element={<Page name="members" />} />
      </Route>
      <Route path="/clans" element={<Page name="clan list" />} />
      <Route path="/settings" element={<Page name="settings" />} />
    </Routes>,
    ...entries,
  );
}

let served: { user: User; memberships: Membership[] };
function serve(user: User, memberships: Membership[]) {
  served = { user, memberships };
  signInAs(user, memberships);
}

beforeEach(() => {
  vi.clearAllMocks();
  endpoints.getMe.mockImplementation(async () => served);
});
afterEach(() => signOutState());

const link = (name: string) => screen.getByRole('link', { name: new RegExp(name) });

describe('sidebar links', () => {
  beforeEach(() => serve(makeUser(), [makeMembership({ management_level: 'admin' })]));

  it.each([
    ['/clan/7', 'Overview'],
    ['/clan/7/inventory', 'Inventory'],
    ['/clan/7/inventory/extra', 'Inventory'],
    ['/clan/7/members', 'Members'],
  ])('on %s only %s is active', async (path, active) => {
    shellAt(path);
    await screen.findByText(/page$/);
    const links = within(screen.getByRole('navigation')).getAllByRole('link');
    const activeLinks = links.filter((a) => a.classList.contains('active'));
    expect(activeLinks.map((a) => a.textContent?.trim())).toEqual([
      expect.stringContaining(active),
    ]);
    expect(activeLinks[0]).toHaveAttribute('aria-current', 'page');
  });

  it('lists the links with their icons and addresses in order', async () => {
    shellAt('/clan/7');
    await screen.findByText('overview page');
    const links = within(screen.getByRole('navigation')).getAllByRole('link');
    expect(links.map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['▮ Overview', '/clan/7'],
      ['▤ Inventory', '/clan/7/inventory'],
      ['❏ Blueprints', '/clan/7/blueprints'],
      ['⚒ Crafting', '/clan/7/crafting'],
      ['▸ Requests', '/clan/7/requests'],
      ['⇄ Transfers', '/clan/7/transfers'],
      ['☰ History', '/clan/7/history'],
      ['☷ Members', '/clan/7/members'],
      ['✦ Join requests', '/clan/7/join-requests'],
      ['◈ Roles', '/clan/7/roles'],
    ]);
    expect(screen.getByText('Operation')).toBeInTheDocument();
  });
});

describe('clan group, brand, crumb and owner badge', () => {
  it.each([
    ['level admin', makeUser(), [makeMembership({ management_level: 'admin' })], true],
    ['platform admin without membership', makeUser({ is_platform_admin: true }), [], true],
    ['level encargado', makeUser(), [makeMembership({ management_level: 'encargado' })], false],
    ['owner of level member', makeUser(), [makeMembership({ is_owner: true })], false],
    ['plain member', makeUser(), [makeMembership()], false],
  ])('%s: clan group shown %s', async (_name, user, memberships, shown) => {
    serve(user, memberships);
    shellAt('/clan/7');
    await screen.findByText('overview page');
    const nav = screen.getByRole('navigation');
    expect(within(nav).queryByText('Clan') !== null).toBe(shown);
    expect(within(nav).queryByRole('link', { name: /Join requests/ }) !== null).toBe(shown);
  });

  it('names the clan in the brand and the crumb and shows the owner badge', async () => {
    serve(makeUser(), [makeMembership({ is_owner: true, name: 'Red & <Hollow>' })]);
    shellAt('/clan/7');
    await screen.findByText('overview page');
    expect(document.querySelector('.brand .sub')).toHaveTextContent(/^Red & <Hollow>$/);
    expect(document.querySelector('.crumb')).toHaveTextContent(/^Clan \/ Red & <Hollow>$/);
    expect(within(screen.getByRole('banner')).getByText('Owner')).toHaveClass('badge', 'amber');
  });

  it('shows CLAN, a dash and no badge in a clan the user is not in', async () => {
    serve(makeUser(), [makeMembership({ org_id: '8', is_owner: true })]);
    shellAt('/clan/7');
    await screen.findByText('overview page');
    expect(document.querySelector('.brand .sub')).toHaveTextContent(/^CLAN$/);
    expect(document.querySelector('.crumb')).toHaveTextContent(/^Clan \/ —$/);
    expect(screen.queryByText('Owner')).toBeNull();
  });

  it('fills in once the user load finishes, keeping what was shown meanwhile', async () => {
    serve(makeUser(), [makeMembership({ name: 'Old name' })]);
    let finish: (value: typeof served) => void = () => undefined;
    endpoints.getMe.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    shellAt('/clan/7');
    expect(document.querySelector('.brand .sub')).toHaveTextContent('Old name');
    await act(async () =>
      finish({ user: makeUser(), memberships: [makeMembership({ name: 'New name' })] }),
    );
    expect(document.querySelector('.brand .sub')).toHaveTextContent('New name');
  });
});

describe('entering a clan', () => {
  beforeEach(() => serve(makeUser(), [makeMembership({ management_level: 'admin' })]));

  it('reloads the user on entry but not when moving between pages of the clan', async () => {
    shellAt('/clan/7');
    await vi.waitFor(() => expect(endpoints.getMe).toHaveBeenCalledTimes(1));
    await userEvent.click(link('Inventory'));
    await userEvent.click(link('Members'));
    expect(await screen.findByText('members page')).toBeInTheDocument();
    expect(endpoints.getMe).toHaveBeenCalledTimes(1);
  });

  it('goes back to the clan list from the footer', async () => {
    shellAt('/clan/7/inventory');
    await userEvent.click(screen.getByRole('button', { name: '← All clans' }));
    expect(await screen.findByText('clan list page')).toBeInTheDocument();
  });
});

describe('profile menu', () => {
  it('shows the name and avatar, and "?" before the user has loaded', async () => {
    serve(makeUser({ display_name: null, email: 'zed@brask.io' }), [makeMembership()]);
    useAuth.setState({ user: null });
    endpoints.getMe.mockImplementationOnce(() => new Promise(() => undefined));
    shellAt('/clan/7');
    const chip = screen.getByRole('button', { name: /\?/ });
    expect(chip).toHaveTextContent(/^\?\?▾$/);
    act(() => useAuth.setState({ user: served.user }));
    expect(chip).toHaveTextContent(/^Zzed@brask\.io▾$/);
  });

  it('opens and closes on its button and closes on a press anywhere else', async () => {
    serve(makeUser(), [makeMembership()]);
    shellAt('/clan/7');
    const chip = screen.getByRole('button', { name: /Ana Ruiz/ });
    expect(chip).toHaveAttribute('aria-haspopup', 'menu');
    await userEvent.click(chip);
    expect(chip).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('menu')).toBeInTheDocument();
    await userEvent.click(chip);
    expect(screen.queryByRole('menu')).toBeNull();
    await userEvent.click(chip);
    await userEvent.click(screen.getByText('overview page'));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(chip).toHaveAttribute('aria-expanded', 'false');
    await userEvent.click(chip);
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(chip).toHaveFocus();
  });

  it('opens the settings and closes the list', async () => {
    serve(makeUser(), [makeMembership()]);
    shellAt('/clan/7/inventory');
    await userEvent.click(screen.getByRole('button', { name: /Ana Ruiz/ }));
    await userEvent.click(screen.getByRole('menuitem', { name: /Settings/ }));
    expect(await screen.findByText('settings page')).toBeInTheDocument();
    expect(screen.getByTestId('location').dataset.navigation).toBe('PUSH');
  });
});

describe('service out of reach', () => {
  it('shows the notice over the page, and the page loads again once the service answers', async () => {
    serve(makeUser(), [makeMembership({ org_id: '7', name: 'Red Hollow' })]);
    const failure = new TypeError('Failed to fetch');
    markNoReply(failure);
    endpoints.getMe.mockImplementationOnce(() => Promise.reject(failure));
    let mounts = 0;
    function Counting() {
      mounts += 1;
      return <p>counting page</p>;
    }
    renderAt(
      <Routes>
        <Route path="/clan/:orgId" element={<ClanShell />}>
          <Route index element={<Counting />} />
        </Route>
      </Routes>,
      '/clan/7',
    );
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('Service unreachable');
    // Still the signed-in frame: the clan's name, the page, the profile menu.
    expect(screen.getByText('counting page')).toBeInTheDocument();
    expect(document.querySelector('.crumb')).toHaveTextContent('Red Hollow');
    const before = mounts;

    await userEvent.click(within(notice).getByRole('button', { name: 'Retry' }));
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(mounts).toBeGreaterThan(before);
    expect(screen.getByText('counting page')).toBeInTheDocument();
  });
});
