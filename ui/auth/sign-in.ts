// The two ways of signing in with Google (or Discord) through the service: a
// small host window and a loopback receiver on the desktop, a plain redirect
// in a browser.
import { currentServiceUrl } from '../api/config';
import { insideDesktopHost, invoke } from '../host/bridge';
import { useAuth } from './use-auth';

export { insideDesktopHost };

/** The sign-in window's user agent: Google refuses embedded web views it recognises. */
export const DESKTOP_USER_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36';

/** The providers the service may offer; Google is the default. */
export type SignInProvider = 'google' | 'discord';

const WINDOW_TITLES: Record<SignInProvider, string> = {
  google: 'Sign in with Google',
  discord: 'Sign in with Discord',
};

/** The service's sign-in address that sends the user back to `target` with a token. */
export function signInUrl(target: string, provider: SignInProvider = 'google'): string {
  return `${currentServiceUrl()}/api/v1/auth/${provider}?redirect=${encodeURIComponent(target)}`;
}

async function desktopSignIn(provider: SignInProvider): Promise<void> {
  const port = await invoke<number>('oauth_loopback');
  const { listen } = await import('../host/event');
  let unlisten: (() => Promise<void>) | null = null;
  let received = false;
  const end = () => unlisten?.().catch(() => undefined);
  unlisten = await listen<unknown>('oauth-token', ({ payload }) => {
    if (received || typeof payload !== 'string' || payload === '') return;
    received = true;
    end();
    useAuth.getState().setToken(payload);
  });
  if (received) end();

  const { openWindow } = await import('../host/window');
  openWindow('oauth', {
    url: signInUrl(`http://127.0.0.1:${port}/callback`, provider),
    title: WINDOW_TITLES[provider],
    width: 480,
    height: 660,
    center: true,
    resizable: false,
    userAgent: DESKTOP_USER_AGENT,
  });
}

/**
 * A sign-in button's action. On the desktop it returns once the sign-in
 * window is asked for; the token arrives later as a host event. A failure
 * shows nothing: the button simply stays usable.
 */
async function startSignIn(provider: SignInProvider): Promise<void> {
  if (insideDesktopHost()) {
    await desktopSignIn(provider).catch(() => undefined);
    return;
  }
  window.location.assign(signInUrl(`${window.location.origin}/auth/callback`, provider));
}

/** The Google button's action. */
export const startGoogleSignIn = (): Promise<void> => startSignIn('google');
/** The Discord button's action: the same sequences at Discord's sign-in address. */
export const startDiscordSignIn = (): Promise<void> => startSignIn('discord');
