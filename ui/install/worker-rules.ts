// The service worker's decisions, as plain functions of plain data.

/**
 * - "pass": not touched; the browser goes to the network as if there were no worker.
 * - "page": a navigation; network first, the kept start page when the service cannot be reached.
 * - "hashed": a built asset whose name carries its content hash; cache first.
 * - "shell": another file of the shell (manifest, icons); network first, kept copy as fallback.
 */
export type Handling = 'pass' | 'page' | 'hashed' | 'shell';

export interface RequestFacts {
  method: string;
  url: string;
  mode: string;
}

/** The worker script, at the root so that its scope is the whole origin. */
export const WORKER_FILE = 'sw.js';
export const CACHE_PREFIX = 'tallyhold-shell-';
export const START_PAGE = '/index.html';

export function cacheName(version: string): string {
  return CACHE_PREFIX + version;
}

export function handlingFor(
  request: RequestFacts,
  origin: string,
  shellUrls: ReadonlySet<string>,
): Handling {
  if (request.method !== 'GET') return 'pass';
  const url = new URL(request.url);
  if (url.origin !== origin) return 'pass';
  // The service's interface and sign-in pages: never from a cache.
  if (url.pathname === '/api' || url.pathname.startsWith('/api/')) return 'pass';
  if (request.mode === 'navigate') return 'page';
  if (url.pathname.startsWith('/assets/')) return 'hashed';
  if (shellUrls.has(url.pathname)) return 'shell';
  return 'pass';
}

export interface KeptShell {
  name: string;
  /** When that version's worker took over; null for one that never did. */
  activatedAt: number | null;
}

/**
 * The caches to delete once `current` has taken over: every shell but the
 * current one and the newest one before it, which a page opened under the
 * previous version may still need for the chunks it loads later. Caches of
 * other names are left alone.
 */
export function cachesToDrop(shells: readonly KeptShell[], current: string): string[] {
  const others = shells.filter((s) => s.name.startsWith(CACHE_PREFIX) && s.name !== current);
  const previous = others
    .filter((s) => s.activatedAt !== null)
    .reduce<KeptShell | null>(
      (newest, s) => (newest === null || s.activatedAt! > newest.activatedAt! ? s : newest),
      null,
    );
  return others.filter((s) => s !== previous).map((s) => s.name);
}
