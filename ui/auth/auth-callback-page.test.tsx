import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router';
import { AuthCallbackPage } from './auth-callback-page';
import { useAuth } from './use-auth';

function Where() {
  const location = useLocation();
  const navigate = useNavigate();
  return (
    <>
      <output>{location.pathname}</output>
      <button onClick={() => navigate(-1)}>back</button>
    </>
  );
}

function showCallback(address: string) {
  return render(
    <MemoryRouter initialEntries={['/before', address]} initialIndex={1}>
      <Routes>
        <Route path="/auth/callback" element={<AuthCallbackPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  useAuth.setState({ token: null, user: null, memberships: [], status: 'idle' });
});
afterEach(() => {
  vi.restoreAllMocks();
  useAuth.getState().logout();
});

describe('AuthCallbackPage', () => {
  it.each([
    ['the query', '/auth/callback?token=tok-q', 'tok-q'],
    ['the fragment', '/auth/callback#token=tok-f', 'tok-f'],
    ['a form-encoded query', '/auth/callback?token=a%2Fb+c', 'a/b c'],
  ])('stores a token found in %s and shows /clans', async (_name, address, token) => {
    showCallback(address);
    expect(await screen.findByRole('status')).toHaveTextContent('/clans');
    expect(localStorage.getItem('th_token')).toBe(token);
    expect(useAuth.getState().token).toBe(token);
  });

  it.each([
    ['an empty query token, even with one in the fragment', '/auth/callback?token=#token=f'],
    ['no token anywhere', '/auth/callback'],
    ['other parameters only', '/auth/callback?error=access_denied'],
  ])('goes to /login with %s, storing nothing', async (_name, address) => {
    showCallback(address);
    expect(await screen.findByRole('status')).toHaveTextContent('/login');
    expect(localStorage.getItem('th_token')).toBeNull();
    expect(useAuth.getState().token).toBeNull();
  });

  it.each([
    ['/clans', '/auth/callback?token=t'],
    ['/login', '/auth/callback'],
  ])('replaces the callback entry when going to %s', async (target, address) => {
    showCallback(address);
    expect(await screen.findByRole('status')).toHaveTextContent(target);
    await userEvent.click(screen.getByRole('button', { name: 'back' }));
    expect(screen.getByRole('status')).toHaveTextContent('/before');
  });

  it('with storage blocked, still signs in for the life of the page and sends the token', async () => {
    const blocked = () => {
      throw new DOMException('storage is blocked', 'SecurityError');
    };
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(blocked);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(blocked);
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(blocked);
    const fetchSpy = vi
      .spyOn(globalThis, 'fetch')
      .mockResolvedValue(new Response(JSON.stringify({ user: null, memberships: [] })));
    showCallback('/auth/callback?token=tok-b');
    expect(await screen.findByRole('status')).toHaveTextContent('/clans');
    expect(useAuth.getState().token).toBe('tok-b');

    await useAuth.getState().refresh();
    const headers = fetchSpy.mock.calls[0][1]?.headers as Record<string, string>;
    expect(headers.authorization).toBe('Bearer tok-b');
    expect(useAuth.getState()).toMatchObject({ token: 'tok-b', status: 'ready' });
    // Signing out also holds without storage.
    useAuth.getState().logout();
    await useAuth.getState().refresh();
    expect(fetchSpy).toHaveBeenCalledTimes(1);
  });
});
