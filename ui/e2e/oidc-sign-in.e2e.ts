// Signing in with a real OpenID provider (oidc-provider on loopback): the
// service runs the authorization-code flow with PKCE, verifies the ID token
// and hands its own token to the interface. The service runs without --ui, so
// the interface comes from the executable itself, and it is opened at an
// address other than the one the interface was built for.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { get } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { freePort, type ServiceProcess, startServiceProcess, UI_DIST } from './harness';
import {
  CLIENT_ID,
  serviceSignInArgs,
  type IdTokenTamper,
  startTestProvider,
  type TestProvider,
  UNVERIFIED_LOGIN,
} from './test-provider';

const CALLBACK_PATH = '/api/v1/auth/google/callback';

let provider: TestProvider;
let service: ServiceProcess | null = null;
let browser: Browser;
let dataDir: string;
let port: number;
/** The clan's public address: another host name than the interface was built for. */
let publicUrl: string;
/** The same service by its numeric address, for calls from the test itself. */
let directUrl: string;

beforeAll(async () => {
  port = await freePort();
  publicUrl = `http://localhost:${port}`;
  directUrl = `http://127.0.0.1:${port}`;
  provider = await startTestProvider(`${publicUrl}${CALLBACK_PATH}`);
  dataDir = mkdtempSync(join(tmpdir(), 'tallyhold-oidc-'));
  service = await startServiceProcess(
    port,
    serviceSignInArgs(provider, dataDir, `${publicUrl}${CALLBACK_PATH}`),
  );
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close().catch(() => undefined);
  await service?.stop();
  await provider?.close();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function newPage(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  return context.newPage();
}

/** Fills the provider's own sign-in form. */
async function providerSignIn(page: Page, login: string): Promise<void> {
  await page.waitForURL((url) => url.origin === provider.issuer);
  await page.locator('input[name="login"]').fill(login);
  await page.locator('input[name="password"]').fill('any password');
  await page.locator('button[type="submit"]').click();
}

/**
 * Runs a sign-in up to the provider's return and stops there, the way a
 * browser would but without one (the provider's form posted, its cookies
 * kept): resolves with the return address (code and state), unanswered.
 */
async function providerReturn(login: string): Promise<string> {
  const cookies = new Map<string, string>();
  const step = async (url: string, init: RequestInit = {}): Promise<string> => {
    const reply = await fetch(url, {
      ...init,
      redirect: 'manual',
      headers: {
        ...(init.headers as Record<string, string>),
        cookie: [...cookies].map(([name, value]) => `${name}=${value}`).join('; '),
      },
    });
    for (const line of reply.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const at = pair.indexOf('=');
      cookies.set(pair.slice(0, at), pair.slice(at + 1));
    }
    const location = reply.headers.get('location');
    if (!location) throw new Error(`${url} answered ${reply.status} without a redirect`);
    return new URL(location, url).toString();
  };
  const target = encodeURIComponent(`${publicUrl}/auth/callback`);
  const authorization = await step(`${directUrl}/api/v1/auth/google?redirect=${target}`);
  const form = await step(authorization);
  const resume = await step(form, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ prompt: 'login', login, password: 'any password' }).toString(),
  });
  const returnUrl = await step(resume);
  if (!returnUrl.startsWith(`${publicUrl}${CALLBACK_PATH}?`)) {
    throw new Error(`the provider returned to ${returnUrl}`);
  }
  const state = new URL(returnUrl).searchParams.get('state') ?? '';
  bindingCookies.set(state, cookies.get(BINDING_COOKIE) ?? '');
  return returnUrl.replace(publicUrl, directUrl);
}

/** The binding cookie the service gave the "browser" of each sign-in, by state. */
const bindingCookies = new Map<string, string>();
const BINDING_COOKIE = 'tallyhold_sign_in';

/**
 * Delivers a return address to the service as the browser would, without
 * following its answer; by default from the browser that started the sign-in
 * of the address's own state (it carries that sign-in's cookie).
 */
async function deliver(returnUrl: string, startedWith: string = returnUrl) {
  const cookie = bindingCookies.get(new URL(startedWith).searchParams.get('state') ?? '');
  const reply = await fetch(returnUrl, {
    redirect: 'manual',
    headers: cookie ? { cookie: `${BINDING_COOKIE}=${cookie}` } : {},
  });
  const location = reply.headers.get('location');
  return {
    status: reply.status,
    location: location ? new URL(location) : null,
    text: await reply.text(),
  };
}

function withParam(url: string, name: string, value: string): string {
  const changed = new URL(url);
  changed.searchParams.set(name, value);
  return changed.toString();
}

async function me(token: string) {
  const reply = await fetch(`${directUrl}/api/v1/me`, {
    headers: { authorization: `Bearer ${token}` },
  });
  return { status: reply.status, body: (await reply.json()) as { user?: { email: string } } };
}

describe('signing in with the OpenID provider', () => {
  it('runs the whole redirect sequence in the browser at the clan’s address and lands on the clan list', async () => {
    const page = await newPage();
    const apiOrigins = new Set<string>();
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith('/api/')) apiOrigins.add(url.origin);
    });
    const startReply = page.waitForResponse((reply) =>
      reply.url().startsWith(`${publicUrl}/api/v1/auth/google?`),
    );
    await page.goto(`${publicUrl}/login`);
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    // The service sends the browser to the provider with PKCE, state and nonce.
    const started = await startReply;
    const location = new URL(started.headers().location ?? '');
    // The sign-in is bound to this browser by a cookie only its return receives.
    expect((await started.allHeaders())['set-cookie']).toMatch(
      new RegExp(
        `^${BINDING_COOKIE}=[A-Za-z0-9_-]{43}; Max-Age=600; Path=${CALLBACK_PATH}; HttpOnly; SameSite=Lax$`,
      ),
    );
    expect(location.origin).toBe(provider.issuer);
    expect(Object.fromEntries(location.searchParams)).toMatchObject({
      response_type: 'code',
      client_id: CLIENT_ID,
      redirect_uri: `${publicUrl}${CALLBACK_PATH}`,
      code_challenge_method: 'S256',
      scope: 'openid email profile',
    });
    expect(location.searchParams.get('code_challenge')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(location.searchParams.get('state')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(location.searchParams.get('nonce')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await providerSignIn(page, 'pilot-anna');
    await page.waitForURL(`${publicUrl}/clans`);
    const token = await page.evaluate(() => localStorage.getItem('th_token'));
    expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await expect(me(token!)).resolves.toMatchObject({
      status: 200,
      body: { user: { email: 'pilot-anna@clan.example', display_name: 'Pilot pilot-anna' } },
    });
    // Every call of the interface went to the address it was opened at.
    expect([...apiOrigins]).toEqual([publicUrl]);
    await page.context().close();
  });

  it('refuses the return link opened in another browser, and the link is spent for its own', async () => {
    const victim = await newPage();
    const attacker = await newPage();
    // The attacker signs in at the provider and keeps the return link unopened:
    // the sign-in form's answer is followed by hand up to the return.
    let returnLink = '';
    await attacker.route(
      (url) => url.origin === provider.issuer,
      async (route) => {
        if (route.request().method() !== 'POST') return route.continue();
        let at = route.request().url();
        let next = (await route.fetch({ maxRedirects: 0 })).headers().location;
        while (next) {
          const url = new URL(next, at);
          if (url.pathname === CALLBACK_PATH) {
            returnLink = url.toString();
            break;
          }
          at = url.toString();
          next = (await attacker.context().request.get(at, { maxRedirects: 0 })).headers().location;
        }
        await route.fulfill({ status: 200, contentType: 'text/plain', body: 'kept the link' });
      },
    );
    await attacker.goto(`${publicUrl}/login`);
    await attacker.getByRole('button', { name: 'Sign in with Google' }).click();
    await providerSignIn(attacker, 'pilot-mallory');
    await expect.poll(() => returnLink).toMatch(/[?&]code=/);
    const requestsBefore = provider.tokenRequests();

    // The victim's browser has no binding cookie: nothing is exchanged or issued.
    const refused = await victim.goto(returnLink);
    expect(refused?.status()).toBe(400);
    expect(await victim.locator('h1').textContent()).toBe('Sign-in not completed');
    expect(victim.url()).toBe(returnLink);
    expect(await victim.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
    expect(provider.tokenRequests()).toBe(requestsBefore);

    // The foreign attempt used the sign-in up: the link is worth nothing now.
    const late = await attacker.goto(returnLink);
    expect(late?.status()).toBe(400);
    expect(provider.tokenRequests()).toBe(requestsBefore);
    await victim.context().close();
    await attacker.context().close();
  });

  it('refuses a wrong state with a plain page, accepts the right one once, and never twice', async () => {
    const returnUrl = await providerReturn('pilot-berit');
    const requestsBefore = provider.tokenRequests();

    const forged = await deliver(withParam(returnUrl, 'state', 'not-the-state'), returnUrl);
    expect(forged.status).toBe(400);
    expect(forged.location).toBeNull();
    expect(forged.text).toContain('Sign-in not completed');

    const first = await deliver(returnUrl);
    expect(first.status).toBe(302);
    expect(`${first.location?.origin}${first.location?.pathname}`).toBe(
      `${publicUrl}/auth/callback`,
    );
    const token = first.location?.searchParams.get('token') ?? '';
    await expect(me(token)).resolves.toMatchObject({ status: 200 });

    // The same return again: the state is spent, the code is not sent again.
    const replayed = await deliver(returnUrl);
    expect(replayed.status).toBe(400);
    expect(replayed.location).toBeNull();
    expect(replayed.text).not.toContain('token=');
    expect(provider.tokenRequests()).toBe(requestsBefore + 1);
  });

  it('refuses a used code brought back under another sign-in’s state', async () => {
    const used = await providerReturn('pilot-cato');
    expect((await deliver(used)).status).toBe(302);
    const other = await providerReturn('pilot-cato');
    const replayed = await deliver(
      withParam(other, 'code', new URL(used).searchParams.get('code')!),
    );
    expect(replayed.status).toBe(302);
    expect(replayed.location?.pathname).toBe('/auth/callback');
    expect(replayed.location?.searchParams.has('token')).toBe(false);
    expect(replayed.location?.searchParams.get('error')).toBe('sign_in_refused');
  });

  it('refuses a provider error without asking for a token', async () => {
    const returnUrl = await providerReturn('pilot-dana');
    const denied = new URL(returnUrl);
    denied.searchParams.delete('code');
    denied.searchParams.set('error', 'access_denied');
    const reply = await deliver(denied.toString());
    expect(reply.status).toBe(302);
    expect(reply.location?.searchParams.has('token')).toBe(false);
    expect(reply.location?.searchParams.get('error')).toBe('access_denied');
  });

  it('refuses a return that names another issuer, before the code is exchanged', async () => {
    const returnUrl = await providerReturn('pilot-dana');
    const requestsBefore = provider.tokenRequests();
    const reply = await deliver(withParam(returnUrl, 'iss', 'https://elsewhere.example'));
    expect(reply.status).toBe(302);
    expect(reply.location?.searchParams.has('token')).toBe(false);
    expect(reply.location?.searchParams.get('error')).toBe('sign_in_refused');
    expect(provider.tokenRequests()).toBe(requestsBefore);
  });

  const now = () => Math.floor(Date.now() / 1000);
  const refusals: [string, string, IdTokenTamper | null][] = [
    ['an unverified e-mail address', `${UNVERIFIED_LOGIN}-eir`, null],
    [
      'an expired ID token',
      'pilot-finn',
      ({ header, claims }) => ({
        header,
        claims: { ...claims, iat: now() - 7200, exp: now() - 3600 },
      }),
    ],
    [
      'an ID token issued in the future',
      'pilot-finn',
      ({ header, claims }) => ({
        header,
        claims: { ...claims, iat: now() + 3600, exp: now() + 7200 },
      }),
    ],
    [
      'an ID token for another client',
      'pilot-gro',
      ({ header, claims }) => ({ header, claims: { ...claims, aud: 'another-client' } }),
    ],
    [
      'an ID token of another issuer',
      'pilot-gro',
      ({ header, claims }) => ({ header, claims: { ...claims, iss: 'https://elsewhere.example' } }),
    ],
    [
      'an ID token with another nonce',
      'pilot-gro',
      ({ header, claims }) => ({ header, claims: { ...claims, nonce: 'another-nonce' } }),
    ],
    [
      'an e-mail address that displays otherwise than it reads',
      'pilot-ivo',
      ({ header, claims }) => ({
        header,
        claims: { ...claims, email: 'pilot-ivo\u202Eelpmaxe.nalc@clan.example' },
      }),
    ],
    [
      'a key id the provider does not publish',
      'pilot-hal',
      ({ header, claims }) => ({ header, claims, key: 'unpublished' }),
    ],
  ];

  it.each(refusals)(
    'refuses %s: back to the target without a token',
    async (_name, login, tamper) => {
      const returnUrl = await providerReturn(login);
      provider.setTamper(tamper);
      try {
        const reply = await deliver(returnUrl);
        expect(reply.status).toBe(302);
        expect(`${reply.location?.origin}${reply.location?.pathname}`).toBe(
          `${publicUrl}/auth/callback`,
        );
        expect(reply.location?.searchParams.has('token')).toBe(false);
        expect(reply.location?.searchParams.get('error')).toBe('sign_in_refused');
      } finally {
        provider.setTamper(null);
      }
    },
  );

  it('leaves out a display name that holds direction or control characters', async () => {
    const returnUrl = await providerReturn('pilot-jon');
    provider.setTamper(({ header, claims }) => ({
      header,
      claims: { ...claims, name: 'Pilot \u202Enoj' },
    }));
    try {
      const reply = await deliver(returnUrl);
      const token = reply.location?.searchParams.get('token');
      expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
      await expect(me(token!)).resolves.toMatchObject({
        status: 200,
        body: { user: { email: 'pilot-jon@clan.example', display_name: null } },
      });
    } finally {
      provider.setTamper(null);
    }
  });

  it('accepts an ID token signed with the provider’s P-256 key (ES256)', async () => {
    const returnUrl = await providerReturn('pilot-ines');
    provider.setTamper(({ header, claims }) => ({ header, claims, key: 'ec' }));
    try {
      const reply = await deliver(returnUrl);
      const token = reply.location?.searchParams.get('token') ?? '';
      await expect(me(token)).resolves.toMatchObject({
        status: 200,
        body: { user: { email: 'pilot-ines@clan.example' } },
      });
    } finally {
      provider.setTamper(null);
    }
  });

  it('refuses an ID token changed after it was signed', async () => {
    const returnUrl = await providerReturn('pilot-jon');
    provider.setTamper(({ header, claims }) => ({
      header,
      claims,
      afterSigning: { ...claims, email: 'someone-else@clan.example' },
    }));
    try {
      const reply = await deliver(returnUrl);
      expect(reply.location?.searchParams.has('token')).toBe(false);
      expect(reply.location?.searchParams.get('error')).toBe('sign_in_refused');
    } finally {
      provider.setTamper(null);
    }
  });
});

/** A GET with exactly these request headers; the body as sent (no decoding). */
function rawGet(path: string, headers: Record<string, string> = {}) {
  return new Promise<{ status: number; headers: Record<string, unknown>; body: Buffer }>(
    (done, fail) => {
      get(`${directUrl}${path}`, { headers }, (reply) => {
        const chunks: Buffer[] = [];
        reply.on('data', (chunk: Buffer) => chunks.push(chunk));
        reply.on('end', () =>
          done({
            status: reply.statusCode ?? 0,
            headers: reply.headers,
            body: Buffer.concat(chunks),
          }),
        );
      }).on('error', fail);
    },
  );
}

describe('the interface compiled into the service (started without --ui)', () => {
  const built = (name: string) => readFileSync(join(UI_DIST, name));
  const asset = (suffix: string) => {
    const name = readdirSync(join(UI_DIST, 'assets')).find((file) => file.endsWith(suffix));
    if (!name) throw new Error(`the interface build has no ${suffix} file`);
    return `assets/${name}`;
  };

  it.each([
    ['/', 'index.html', 'text/html'],
    ['/clans/7/inventory', 'index.html', 'text/html'],
    [`/${asset('.js')}`, asset('.js'), 'text/javascript'],
    [`/${asset('.css')}`, asset('.css'), 'text/css'],
    [`/${asset('.woff2')}`, asset('.woff2'), 'font/woff2'],
  ])('serves %s as the built %s (%s), Brotli only when accepted', async (path, file, type) => {
    const brotli = await rawGet(path, { 'accept-encoding': 'gzip, deflate, br' });
    expect(brotli.status).toBe(200);
    expect(String(brotli.headers['content-type'])).toContain(type);
    expect(brotli.headers['content-encoding']).toBe('br');
    expect(brotli.headers.vary).toBe('Accept-Encoding');
    expect(brotliDecompressSync(brotli.body).equals(built(file))).toBe(true);

    const plain = await rawGet(path, { 'accept-encoding': 'gzip, br;q=0' });
    expect(plain.status).toBe(200);
    expect(String(plain.headers['content-type'])).toContain(type);
    expect(plain.headers['content-encoding']).toBeUndefined();
    expect(plain.body.equals(built(file))).toBe(true);
    expect(Number(plain.headers['content-length'])).toBe(plain.body.length);
  });

  it('caches hashed assets for good and the start page never, and misses stay misses', async () => {
    const script = await rawGet(`/${asset('.js')}`);
    expect(script.headers['cache-control']).toBe('public, max-age=31536000, immutable');
    expect((await rawGet('/')).headers['cache-control']).toBe('no-cache');
    expect((await rawGet('/assets/missing-0000.js')).status).toBe(404);
    expect((await rawGet('/api/v1/unknown')).status).toBe(404);
  });
});
