// The service worker: keeps the application shell of one build for a fast and
// offline start. Bundled on its own by the build, which puts the shell (file
// list with digests, version) in front of it. The service's interface is
// never answered from here.
import type { Shell } from './shell-files';
import { cacheName, cachesToDrop, handlingFor, START_PAGE, type KeptShell } from './worker-rules';

declare const __TALLYHOLD_SHELL__: Shell;

// The few worker types used here (the project compiles against the page's library).
interface ExtendableEvent extends Event {
  waitUntil(work: Promise<unknown>): void;
}
interface FetchEvent extends ExtendableEvent {
  request: Request;
  respondWith(reply: Promise<Response>): void;
}
interface WorkerScope {
  location: Location;
  skipWaiting(): Promise<void>;
  clients: { claim(): Promise<void> };
  addEventListener(type: 'install' | 'activate', listener: (event: ExtendableEvent) => void): void;
  addEventListener(type: 'fetch', listener: (event: FetchEvent) => void): void;
}

const scope = self as unknown as WorkerScope;
const shell = __TALLYHOLD_SHELL__;
const current = cacheName(shell.version);
const shellUrls = new Set(shell.files.map((file) => file.url));
// When this version took over; read back to tell the previous version from older ones.
const ACTIVATED_MARK = '/__tallyhold-activated__';

// Every file must arrive with the bytes this build made: a service already
// serving another build fails the install, and the version in use stays.
async function keepShell(): Promise<void> {
  const cache = await caches.open(current);
  await Promise.all(
    shell.files.map(async ({ url, integrity }) => {
      const reply = await fetch(new Request(url, { cache: 'no-cache', integrity }));
      if (!reply.ok) throw new Error(`${url} answered ${reply.status}`);
      await cache.put(url, reply);
    }),
  );
}

async function activatedAt(name: string): Promise<number | null> {
  const mark = await (await caches.open(name)).match(ACTIVATED_MARK);
  const time = mark ? Number(await mark.text()) : NaN;
  return Number.isFinite(time) ? time : null;
}

async function takeOver(): Promise<void> {
  await (await caches.open(current)).put(ACTIVATED_MARK, new Response(String(Date.now())));
  const shells: KeptShell[] = await Promise.all(
    (await caches.keys()).map(async (name) => ({ name, activatedAt: await activatedAt(name) })),
  );
  await Promise.all(cachesToDrop(shells, current).map((name) => caches.delete(name)));
  await scope.clients.claim();
}

async function page(request: Request): Promise<Response> {
  try {
    return await fetch(request);
  } catch (failure) {
    // Only when the service cannot be reached: an HTTP error is the service's answer.
    const kept = await (await caches.open(current)).match(START_PAGE);
    if (kept) return kept;
    throw failure;
  }
}

// Any kept version will do: a hashed name always holds the same bytes.
async function hashed(request: Request): Promise<Response> {
  const kept = await caches.match(request);
  if (kept) return kept;
  const reply = await fetch(request);
  if (reply.ok) await (await caches.open(current)).put(request, reply.clone());
  return reply;
}

async function shellFile(request: Request): Promise<Response> {
  try {
    return await fetch(request);
  } catch (failure) {
    const kept = await (await caches.open(current)).match(request);
    if (kept) return kept;
    throw failure;
  }
}

scope.addEventListener('install', (event) => {
  event.waitUntil(keepShell().then(() => scope.skipWaiting()));
});

scope.addEventListener('activate', (event) => {
  event.waitUntil(takeOver());
});

scope.addEventListener('fetch', (event) => {
  const { request } = event;
  const handling = handlingFor(request, scope.location.origin, shellUrls);
  if (handling === 'page') event.respondWith(page(request));
  else if (handling === 'hashed') event.respondWith(hashed(request));
  else if (handling === 'shell') event.respondWith(shellFile(request));
});
