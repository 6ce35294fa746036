import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { setLanguage } from '../i18n/setup';
import { fakeService } from '../test/fake-service';
import { ThemeStore } from '../theme/theme-store';
import { LoginPage } from './login-page';
import { useAuth } from './use-auth';

function Where() {
  return <output>{useLocation().pathname}</output>;
}

function showLogin() {
  return render(
    <MemoryRouter initialEntries={['/login']}>
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  useAuth.setState({ token: null, user: null, memberships: [], status: 'idle' });
  // A service that offers Google alone, as every service did before Discord.
  fakeService({ 'GET /api/v1/auth/providers': { status: 200, body: { providers: ['google'] } } });
});

afterEach(() => {
  delete window.isDesktopHost;
  delete window.webkit;
  vi.unstubAllGlobals();
});

const offering = (providers: string[]) =>
  fakeService({ 'GET /api/v1/auth/providers': { status: 200, body: { providers } } });

describe('LoginPage', () => {
  it('shows the sign-in card, the pickers and the status line', () => {
    const { container } = showLogin();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('BRASK//TALLYHOLD');
    expect(screen.getByText('Logistics · Inventory · Crafting')).toBeInTheDocument();
    expect(
      screen.getByText(
        'Logistics management for Star Citizen organizations. Sign in to access your clans.',
      ),
    ).toBeInTheDocument();
    const google = screen.getByRole('button', { name: 'Sign in with Google' });
    expect(google).toHaveClass('btn', 'btn-google');
    expect(google).toBeEnabled();
    expect(google).toHaveTextContent(/^G Sign in with Google$/);
    expect(screen.getByText(/^Create your own clan/)).toBeInTheDocument();

    const top = container.querySelector('.login-top') as HTMLElement;
    expect(within(top).getByText('THEME')).toBeInTheDocument();
    expect(within(top).getAllByRole('button', { pressed: false })).toHaveLength(3);
    expect(within(top).getByRole('button', { name: 'Language' })).toBeInTheDocument();
    expect(container.querySelector('.ring')).toBeInTheDocument();
    expect(
      container.querySelector('.login-wrap .login.panel.bracket .top .reticle'),
    ).not.toBeNull();

    const items = Array.from(container.querySelectorAll('.statusline > *'));
    expect(items.map((item) => item.textContent)).toEqual([
      'NODE · service.test',
      'STATUS · ONLINE',
      'BUILD v0.1.1',
    ]);
    expect(Array.from(container.querySelectorAll('.statusline b'), (b) => b.textContent)).toEqual([
      'service.test',
      'ONLINE',
    ]);
  });

  it('speaks Spanish, with the same build label', () => {
    act(() => setLanguage('es'));
    const { container } = showLogin();
    expect(screen.getByRole('button', { name: 'Entrar con Google' })).toBeInTheDocument();
    expect(screen.getByText('TEMA')).toBeInTheDocument();
    const items = Array.from(container.querySelectorAll('.statusline > *'));
    expect(items.map((item) => item.textContent)).toEqual([
      'NODO · service.test',
      'ESTADO · EN LÍNEA',
      'BUILD v0.1.1',
    ]);
  });

  it('with Google alone it shows today’s screen: one sign-in button', async () => {
    const service = offering(['google']);
    const { container } = showLogin();
    await waitFor(() => expect(service.sent).toHaveLength(1));
    await act(async () => undefined);
    expect(
      Array.from(container.querySelectorAll('.body > *'), (element) => element.className),
    ).toEqual(['lead', 'btn btn-google', 'note']);
  });

  it('offers Discord under the Google button when the service does, in both languages', async () => {
    offering(['google', 'discord']);
    const { container, unmount } = showLogin();
    const discord = await screen.findByRole('button', { name: 'Sign in with Discord' });
    expect(discord).toHaveClass('btn', 'btn-discord');
    expect(discord).toBeEnabled();
    expect(discord).toHaveTextContent(/^D Sign in with Discord$/);
    expect(
      Array.from(container.querySelectorAll('.body > *'), (element) => element.className),
    ).toEqual(['lead', 'btn btn-google', 'btn btn-discord', 'note']);
    unmount();

    act(() => setLanguage('es'));
    showLogin();
    expect(await screen.findByRole('button', { name: 'Entrar con Discord' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Entrar con Google' })).toBeInTheDocument();
  });

  it('shows Discord alone when the service offers only Discord', async () => {
    offering(['discord']);
    const { container } = showLogin();
    await screen.findByRole('button', { name: 'Sign in with Discord' });
    expect(
      Array.from(container.querySelectorAll('.body > *'), (element) => element.className),
    ).toEqual(['lead', 'btn btn-discord', 'note']);
  });

  it('shows the Google button alone while the list loads and when it fails', async () => {
    let answer: (reply: { status: number; body: unknown }) => void = () => undefined;
    fakeService({
      'GET /api/v1/auth/providers': () => new Promise((done) => (answer = done)),
    });
    showLogin();
    expect(screen.getByRole('button', { name: 'Sign in with Google' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Sign in with Discord' })).toBeNull();
    await act(async () => answer({ status: 503, body: { error: 'unavailable' } }));
    expect(screen.getByRole('button', { name: 'Sign in with Google' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Sign in with Discord' })).toBeNull();
  });

  it('inside the desktop host the Discord button starts the loopback sign-in', async () => {
    offering(['google', 'discord']);
    window.isDesktopHost = true;
    const postMessage = vi.fn(async () => {
      throw new Error('no receiver');
    });
    window.webkit = { messageHandlers: { tallyhold: { postMessage } } };
    showLogin();
    const discord = await screen.findByRole('button', { name: 'Sign in with Discord' });
    await userEvent.click(discord);
    expect(postMessage).toHaveBeenCalledWith({ cmd: 'oauth_loopback', args: {} });
    expect(discord).toBeEnabled();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a theme swatch switches the theme', async () => {
    showLogin();
    await userEvent.click(screen.getByRole('button', { name: /atlas/i }));
    expect(ThemeStore.getState().theme).toBe('atlas');
  });

  it('while a token is held it goes straight to /clans', () => {
    useAuth.setState({ token: 'tok' });
    showLogin();
    expect(screen.getByRole('status')).toHaveTextContent('/clans');
    expect(screen.queryByRole('button', { name: 'Sign in with Google' })).toBeNull();
  });

  it('follows the token: one stored later moves it on without any input', () => {
    showLogin();
    act(() => useAuth.getState().setToken('from-the-host'));
    expect(screen.getByRole('status')).toHaveTextContent('/clans');
  });

  it('an empty token counts as signed out', () => {
    useAuth.setState({ token: '' });
    showLogin();
    expect(screen.getByRole('button', { name: 'Sign in with Google' })).toBeInTheDocument();
  });

  it('inside the desktop host the Google button starts the loopback sign-in', async () => {
    window.isDesktopHost = true;
    const postMessage = vi.fn(async () => {
      throw new Error('no receiver');
    });
    window.webkit = { messageHandlers: { tallyhold: { postMessage } } };
    showLogin();
    const google = screen.getByRole('button', { name: 'Sign in with Google' });
    await userEvent.click(google);
    expect(postMessage).toHaveBeenCalledWith({ cmd: 'oauth_loopback', args: {} });
    // A failed start shows nothing and the button stays usable.
    expect(google).toBeEnabled();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
