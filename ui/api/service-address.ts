// The service address the desktop app talks to: the build's address unless the
// user picked another one. Kept as an origin (scheme, host, port), since every
// path of the service starts at its root.

export const SERVICE_ADDRESS_SETTING = 'th_service';

export type AddressProblem = 'invalid' | 'insecure';

export type ParsedAddress = { ok: true; origin: string } | { ok: false; problem: AddressProblem };

// Plain http is fine only where nobody can listen in: this computer.
function isLoopbackHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  return host === 'localhost' || host === '[::1]' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

/**
 * What the user typed, as a service origin. A bare host name means https.
 * Anything beyond the origin (a path other than "/", a query, a fragment,
 * a user name) is refused rather than silently dropped, since the user may
 * have pasted the wrong thing. The build's own address (`builtIn`) is
 * trusted as it is, whatever its scheme.
 */
export function parseServiceAddress(input: string, builtIn?: string): ParsedAddress {
  const text = input.trim();
  if (text === '' || /\s/.test(text)) return { ok: false, problem: 'invalid' };
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return { ok: false, problem: 'invalid' };
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    return { ok: false, problem: 'invalid' };
  }
  if (
    url.hostname === '' ||
    url.username !== '' ||
    url.password !== '' ||
    (url.pathname !== '/' && url.pathname !== '') ||
    url.search !== '' ||
    url.hash !== '' ||
    withScheme.endsWith('?') ||
    withScheme.endsWith('#')
  ) {
    return { ok: false, problem: 'invalid' };
  }
  if (url.protocol === 'http:' && !isLoopbackHost(url.hostname) && url.origin !== builtIn) {
    return { ok: false, problem: 'insecure' };
  }
  return { ok: true, origin: url.origin };
}

/** The stored address when it is still a valid one; null means the build's address. */
export function storedServiceAddress(): string | null {
  let stored: string | null;
  try {
    stored = localStorage.getItem(SERVICE_ADDRESS_SETTING);
  } catch {
    return null;
  }
  if (stored === null) return null;
  const parsed = parseServiceAddress(stored);
  return parsed.ok ? parsed.origin : null;
}

/** Stores the address, or forgets it for null (back to the build's address); never throws. */
export function storeServiceAddress(origin: string | null): void {
  try {
    if (origin === null) localStorage.removeItem(SERVICE_ADDRESS_SETTING);
    else localStorage.setItem(SERVICE_ADDRESS_SETTING, origin);
  } catch {
    // Storage refused: the choice holds for this session only.
  }
}
