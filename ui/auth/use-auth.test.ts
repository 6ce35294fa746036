import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MeReply } from '../api/records';
import { isUnreachable, useAuth } from './use-auth';

const me: MeReply = {
  user: { display_name: 'Ana', email: 'ana@example.com', is_platform_admin: false },
  memberships: [
    {
      org_id: 'o1',
      name: 'Red Fleet',
      slug: 'RF',
      status: 'active',
      is_owner: true,
      roles: [],
      management_level: 'admin',
      join_code: 'ABCD2345',
    },
  ],
};

let reply: () => Promise<Response>;
const fetchSpy = vi.fn((..._args: unknown[]) => reply());

beforeEach(() => {
  useAuth.setState({ token: null, user: null, memberships: [], status: 'idle' });
  fetchSpy.mockClear();
  reply = async () => new Response(JSON.stringify(me), { status: 200 });
  vi.stubGlobal('fetch', fetchSpy);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function signedIn(token = 'tok') {
  localStorage.setItem('th_token', token);
  useAuth.setState({ token });
}

describe('useAuth', () => {
  it('starts with the token stored under th_token', async () => {
    localStorage.setItem('th_token', 'kept');
    vi.resetModules();
    const fresh = (await import('./use-auth')).useAuth.getState();
    expect(fresh).toMatchObject({ token: 'kept', user: null, memberships: [], status: 'idle' });
  });

  it('setToken stores the token, loads nothing and leaves the status alone', () => {
    useAuth.setState({ status: 'error' });
    useAuth.getState().setToken('new-token');
    expect(localStorage.getItem('th_token')).toBe('new-token');
    expect(useAuth.getState()).toMatchObject({ token: 'new-token', status: 'error' });
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('logout forgets everything and sends nothing', () => {
    signedIn();
    useAuth.setState({ user: me.user, memberships: me.memberships, status: 'ready' });
    useAuth.getState().logout();
    expect(localStorage.getItem('th_token')).toBeNull();
    expect(useAuth.getState()).toMatchObject({
      token: null,
      user: null,
      memberships: [],
      status: 'idle',
    });
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('refresh loads the user and memberships with the bearer token', async () => {
    signedIn('tok-1');
    await useAuth.getState().refresh();
    expect(useAuth.getState()).toMatchObject({
      token: 'tok-1',
      user: me.user,
      memberships: me.memberships,
      status: 'ready',
    });
    const [url, init] = fetchSpy.mock.calls[0] as [string, RequestInit];
    expect(url).toBe('http://service.test/api/v1/me');
    expect((init.headers as Record<string, string>).authorization).toBe('Bearer tok-1');
  });

  it('while loading, the status is "loading" and the previous user stays', async () => {
    signedIn();
    useAuth.setState({ user: me.user, memberships: me.memberships, status: 'ready' });
    let answer!: (response: Response) => void;
    reply = () => new Promise((r) => (answer = r));
    const loading = useAuth.getState().refresh();
    expect(useAuth.getState()).toMatchObject({ status: 'loading', user: me.user });
    answer(new Response(JSON.stringify({ ...me, memberships: [] }), { status: 200 }));
    await loading;
    expect(useAuth.getState()).toMatchObject({ status: 'ready', memberships: [] });
  });

  it.each([
    [
      'a refused token (401)',
      () => Promise.resolve(new Response('{"error":"unknown token"}', { status: 401 })),
    ],
    ['a service failure (500)', () => Promise.resolve(new Response('oops', { status: 500 }))],
    ['a reply that is not JSON', () => Promise.resolve(new Response('<html>', { status: 200 }))],
    ['a reply without a user', () => Promise.resolve(new Response('null', { status: 200 }))],
    ['a proxy answering 502', () => Promise.resolve(new Response('', { status: 502 }))],
  ])('a failure with a reply signs out, then reads "error": %s', async (_name, failing) => {
    signedIn();
    useAuth.setState({ user: me.user, memberships: me.memberships, status: 'ready' });
    reply = failing;
    await expect(useAuth.getState().refresh()).resolves.toBeUndefined();
    expect(localStorage.getItem('th_token')).toBeNull();
    expect(useAuth.getState()).toMatchObject({
      token: null,
      user: null,
      memberships: [],
      status: 'error',
    });
  });

  it('no reply at all keeps the sign-in and what was loaded, and reads "error" (unreachable)', async () => {
    signedIn('kept-token');
    useAuth.setState({ user: me.user, memberships: me.memberships, status: 'ready' });
    reply = () => Promise.reject(new TypeError('Failed to fetch'));
    await expect(useAuth.getState().refresh()).resolves.toBeUndefined();
    expect(localStorage.getItem('th_token')).toBe('kept-token');
    const state = useAuth.getState();
    expect(state).toMatchObject({
      token: 'kept-token',
      user: me.user,
      memberships: me.memberships,
      status: 'error',
    });
    expect(isUnreachable(state)).toBe(true);

    // Once the service answers again, the next load is an ordinary one.
    reply = async () => new Response(JSON.stringify(me), { status: 200 });
    await useAuth.getState().refresh();
    expect(useAuth.getState().status).toBe('ready');
    expect(isUnreachable(useAuth.getState())).toBe(false);
  });

  it.each([
    ['ready', 'tok', false],
    ['loading', 'tok', false],
    ['error', 'tok', true],
    ['error', null, false],
    ['error', '', false],
  ] as const)('isUnreachable: status %s with token %j is %s', (status, token, expected) => {
    expect(isUnreachable({ status, token })).toBe(expected);
  });

  it.each([null, ''])('refresh without a token (%j) does nothing at all', async (token) => {
    useAuth.setState({ token, status: 'error' });
    await useAuth.getState().refresh();
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(useAuth.getState().status).toBe('error');
  });
});
