import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Membership, User } from '../../api/records';
import { markNoReply } from '../../api/no-reply';
import { ApiError } from '../../api/api-error';
import { useAuth } from '../../auth/use-auth';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { renderClanList } from '../../test/clan-support';

const endpoints = vi.hoisted(() => ({ getMe: vi.fn() }));
vi.mock('../../api/endpoints', async (original) => ({
  ...(await original<typeof import('../../api/endpoints')>()),
  ...endpoints,
}));

let served: { user: User; memberships: Membership[] };
function serve(user: User, memberships: Membership[]) {
  served = { user, memberships };
  signInAs(user, memberships);
}

const cards = () => Array.from(document.querySelectorAll<HTMLButtonElement>('.clan'));

beforeEach(() => {
  vi.clearAllMocks();
  endpoints.getMe.mockImplementation(async () => served);
});
afterEach(() => signOutState());

describe('clan list', () => {
  it('reloads the user on entry and counts waiting requests in the subtitle', async () => {
    serve(makeUser(), [
      makeMembership({ org_id: '1', name: 'Red Hollow' }),
      makeMembership({ org_id: '2', name: 'Blue Sun', status: 'pending' }),
    ]);
    renderClanList();
    expect(endpoints.getMe).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('heading', { name: 'My clans' })).toBeInTheDocument();
    expect(screen.getByText('2 organizations · select one to operate')).toBeInTheDocument();
    expect(cards()).toHaveLength(2);
  });

  it('shows a card with emblem, slug, badges in order, status and the way in', async () => {
    serve(makeUser(), [
      makeMembership({
        name: 'red hollow traders',
        slug: 'rht',
        is_owner: true,
        roles: ['minero', 'piloto', 'tesoro'],
      }),
    ]);
    renderClanList();
    const [card] = cards();
    expect(card.querySelector('.em')).toHaveTextContent(/^RH$/);
    expect(card.querySelector('.tg')).toHaveTextContent(/^rht$/);
    const badges = Array.from(card.querySelectorAll('.roles .badge'));
    expect(badges.map((b) => [b.textContent, b.className])).toEqual([
      ['Owner', 'badge amber'],
      ['Miner', 'badge green'],
      ['piloto', 'badge mute'],
      ['Treasury', 'badge amber'],
    ]);
    expect(card.querySelector('.dot')).toHaveClass('on');
    expect(within(card).getByText('Active')).toBeInTheDocument();
    expect(within(card).getByText('ENTER →')).toBeInTheDocument();
    await userEvent.click(card);
    expect(await screen.findByText('clan workspace')).toBeInTheDocument();
    expect(screen.getByTestId('location')).toHaveTextContent('/clan/7');
  });

  it.each(['pending', 'suspended'])(
    'a %s membership waits and cannot be opened',
    async (status) => {
      serve(makeUser(), [makeMembership({ status })]);
      renderClanList();
      const [card] = cards();
      expect(card).toBeDisabled();
      expect(card.querySelector('.dot')).toHaveClass('pend');
      expect(within(card).getByText('Join request pending')).toBeInTheDocument();
      expect(within(card).getByText('WAITING')).toBeInTheDocument();
      await userEvent.click(card);
      expect(screen.getByTestId('location')).toHaveTextContent(/^\/clans$/);
    },
  );

  it('shows the super-admin badge only to a platform administrator', () => {
    serve(makeUser({ is_platform_admin: true }), []);
    const { unmount } = renderClanList();
    expect(screen.getByText('★ BRASK Super-admin')).toHaveClass('badge', 'violet');
    unmount();
    serve(makeUser(), []);
    renderClanList();
    expect(screen.queryByText(/Super-admin/)).toBeNull();
  });

  it('shows the loading line only while there are no memberships yet, then the empty text', async () => {
    serve(makeUser(), []);
    let finish: (value: typeof served) => void = () => undefined;
    endpoints.getMe.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    renderClanList();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    finish(served);
    expect(
      await screen.findByText("You're not in any clan yet. Create one or join with a code."),
    ).toBeInTheDocument();
  });

  it('right after sign-in, before the first load has started, shows the loading line', () => {
    serve(makeUser(), []);
    // As the callback page leaves it: a token, nothing loaded yet; the load is held back.
    const refresh = useAuth.getState().refresh;
    useAuth.setState({ user: null, memberships: [], status: 'idle', refresh: async () => {} });
    try {
      const { container } = renderClanList();
      expect(container).toHaveTextContent('Loading…');
      expect(container).not.toHaveTextContent("You're not in any clan yet.");
    } finally {
      useAuth.setState({ refresh });
    }
  });

  it('keeps the cards on screen while reloading', () => {
    serve(makeUser(), [makeMembership()]);
    endpoints.getMe.mockImplementationOnce(() => new Promise(() => undefined));
    renderClanList();
    expect(useAuth.getState().status).toBe('loading');
    expect(screen.queryByText('Loading…')).toBeNull();
    expect(cards()).toHaveLength(1);
  });
});

describe('clan list with the service out of reach', () => {
  const noReply = () => {
    const failure = new TypeError('Failed to fetch');
    markNoReply(failure);
    return Promise.reject(failure);
  };
  const EMPTY = "You're not in any clan yet. Create one or join with a code.";

  it('stays signed in and says so instead of "no clans", then retries on the button', async () => {
    serve(makeUser(), [makeMembership({ name: 'Red Hollow' })]);
    useAuth.setState({ memberships: [] });
    endpoints.getMe.mockImplementationOnce(noReply);
    const { container } = renderClanList();
    const notice = await screen.findByRole('alert');
    expect(notice).toHaveTextContent('Service unreachable');
    expect(notice).toHaveTextContent('You are still signed in.');
    expect(container).not.toHaveTextContent(EMPTY);
    expect(container).not.toHaveTextContent('0 organizations');
    expect(container).not.toHaveTextContent('Loading…');
    expect(useAuth.getState().token).toBeTruthy();

    await userEvent.click(within(notice).getByRole('button', { name: 'Retry' }));
    await vi.waitFor(() => expect(cards()).toHaveLength(1));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(endpoints.getMe).toHaveBeenCalledTimes(2);
  });

  it('keeps the cards it had and tries again when the browser is back online', async () => {
    serve(makeUser(), [makeMembership({ name: 'Red Hollow' })]);
    endpoints.getMe.mockImplementationOnce(noReply).mockImplementationOnce(noReply);
    renderClanList();
    await screen.findByRole('alert');
    expect(cards()).toHaveLength(1);

    window.dispatchEvent(new Event('online'));
    await vi.waitFor(() => expect(endpoints.getMe).toHaveBeenCalledTimes(2));
    // Still out of reach: the notice stays, and so does the way to try again.
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Retry' })).toBeEnabled());

    window.dispatchEvent(new Event('online'));
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(endpoints.getMe).toHaveBeenCalledTimes(3);
  });

  it('holds the button disabled while its try runs, in Spanish too', async () => {
    const { default: i18n } = await import('i18next');
    await i18n.changeLanguage('es');
    serve(makeUser(), []);
    endpoints.getMe.mockImplementationOnce(noReply);
    renderClanList();
    const button = await screen.findByRole('button', { name: 'Reintentar' });
    expect(screen.getByRole('alert')).toHaveTextContent('Servicio inaccesible');
    let finish: (value: typeof served) => void = () => undefined;
    endpoints.getMe.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    await userEvent.click(button);
    expect(button).toBeDisabled();
    finish(served);
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('a refusal with a reply still signs out, with no notice', async () => {
    serve(makeUser(), [makeMembership()]);
    endpoints.getMe.mockImplementationOnce(() =>
      Promise.reject(new ApiError(401, 'unknown token')),
    );
    renderClanList();
    await vi.waitFor(() => expect(useAuth.getState().token).toBeNull());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
  });
});
