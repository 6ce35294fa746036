// The bearer token in the persisted settings ("th_token"). When storage
// refuses a write (blocked, full), the token written last is kept in memory
// instead, so the page stays signed in (or out) for as long as it lives.

const TOKEN_KEY = 'th_token';

// undefined: storage holds the truth; otherwise the value storage refused.
let refused: string | null | undefined;

/** The token to send: what storage holds, unless storage refused the last write. */
export function readStoredToken(): string | null {
  if (refused !== undefined) return refused;
  try {
    return localStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

/** Stores the token, or removes it for null; never throws. */
export function writeStoredToken(token: string | null): void {
  try {
    if (token === null) localStorage.removeItem(TOKEN_KEY);
    else localStorage.setItem(TOKEN_KEY, token);
    refused = undefined;
  } catch {
    refused = token;
  }
}
