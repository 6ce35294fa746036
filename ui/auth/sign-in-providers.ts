// Which sign-in buttons the page shows: the service names the providers it
// offers. Until it has answered, or when it cannot, the page shows the Google
// button alone, as it always did.
import { useEffect, useState } from 'react';
import { useServiceAddress } from '../api/config';
import { getSignInProviders } from '../api/endpoints';
import type { SignInProvider } from './sign-in';

const KNOWN: readonly SignInProvider[] = ['google', 'discord'];

/** The screen while the list loads or after it failed. */
export const DEFAULT_PROVIDERS: readonly SignInProvider[] = ['google'];

/**
 * The buttons for the reply's list: the known names it holds, Google first.
 * A list naming none of them (no sign-in set up, or a reply of another
 * shape) leaves today's screen.
 */
export function offeredProviders(providers: unknown): readonly SignInProvider[] {
  if (!Array.isArray(providers)) return DEFAULT_PROVIDERS;
  const offered = KNOWN.filter((name) => providers.includes(name));
  return offered.length > 0 ? offered : DEFAULT_PROVIDERS;
}

/**
 * The providers the service offers, asked once per page shown and again when
 * the desktop app moves to another service.
 */
export function useSignInProviders(): readonly SignInProvider[] {
  const [providers, setProviders] = useState<readonly SignInProvider[]>(DEFAULT_PROVIDERS);
  const service = useServiceAddress((state) => state.chosen);
  useEffect(() => {
    let shown = true;
    setProviders(DEFAULT_PROVIDERS);
    getSignInProviders()
      .then((reply) => {
        if (shown) setProviders(offeredProviders(reply.providers));
      })
      .catch(() => undefined);
    return () => {
      shown = false;
    };
  }, [service]);
  return providers;
}
