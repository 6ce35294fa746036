// Signing in with a real OpenID provider (oidc-provider on loopback): the
// service runs the authorization-code flow with PKCE, verifies the ID token
// and hands its own token to the interface. The service runs without --ui, so
// the interface comes from the executable itself, and it is opened at an
// address other than the one the interface was built for.
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import {
  CLIENT_ID,
  CLIENT_SECRET,
  type IdTokenTamper,
  startTestProvider,
  type TestProvider,
  UNVERIFIED_LOGIN,
} from './test-provider';

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const SERVICE_BIN = process.env.TALLYHOLD_SERVICE_BIN
  ? resolve(process.env.TALLYHOLD_SERVICE_BIN)
  : resolve(UI_DIR, '../build/service/tallyhold-service');
const CALLBACK_PATH = '/api/v1/auth/google/callback';

let provider: TestProvider;
let service: ChildProcess | null = null;
let browser: Browser;
let dataDir: string;
let port: number;
const output: string[] = [];
/** The clan's public address: another host name than the interface was built for. */
let publicUrl: string;
/** The same service by its numeric address, for calls from the test itself. */
let directUrl: string;

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port: found } = probe.address() as { port: number };
      probe.close(() => done(found));
    });
  });
}

async function waitForService(): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (service?.exitCode !== null) break;
    try {
      await fetch(`${directUrl}/api/v1/roles`, { signal: AbortSignal.timeout(1000) });
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(`the service did not start:\n${output.join('')}`);
}

beforeAll(async () => {
  port = await freePort();
  publicUrl = `http://localhost:${port}`;
  directUrl = `http://127.0.0.1:${port}`;
  provider = await startTestProvider(`${publicUrl}${CALLBACK_PATH}`);
  dataDir = mkdtempSync(join(tmpdir(), 'tallyhold-oidc-'));
  const secretFile = join(dataDir, 'client-secret');
  writeFileSync(secretFile, `${CLIENT_SECRET}\n`, { mode: 0o600 });
  service = spawn(
    SERVICE_BIN,
    [
      '--listen',
      `127.0.0.1:${port}`,
      '--db',
      join(dataDir, 'db.sqlite'),
      '--oidc-issuer',
      provider.issuer,
      '--oidc-client-id',
      CLIENT_ID,
      '--oidc-client-secret-file',
      secretFile,
      '--oidc-redirect-uri',
      `${publicUrl}${CALLBACK_PATH}`,
    ],
    { detached: true, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  service.stdout?.on('data', (chunk: Buffer) => output.push(chunk.toString()));
  service.stderr?.on('data', (chunk: Buffer) => output.push(chunk.toString()));
  await waitForService();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close().catch(() => undefined);
  if (service?.pid !== undefined && service.exitCode === null) {
    const exited = new Promise((done) => service?.once('exit', done));
    process.kill(-service.pid, 'SIGTERM');
    await exited;
  }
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
 * Runs a sign-in up to the provider's return and stops there: resolves with
 * the return address (code and state) the browser was sent to, unanswered.
 */
async function providerReturn(login: string): Promise<string> {
  const page = await newPage();
  let captured: (url: string) => void = () => undefined;
  const returned = new Promise<string>((done) => {
    captured = done;
  });
  await page.route(`${publicUrl}${CALLBACK_PATH}**`, (route) => {
    captured(route.request().url());
    void route.abort();
  });
  const target = encodeURIComponent(`${publicUrl}/auth/callback`);
  await page.goto(`${publicUrl}/api/v1/auth/google?redirect=${target}`);
  await providerSignIn(page, login);
  const url = await returned;
  await page.context().close();
  return url.replace(publicUrl, directUrl);
}

/** Delivers a return address to the service as the browser would, without following its answer. */
async function deliver(returnUrl: string) {
  const reply = await fetch(returnUrl, { redirect: 'manual' });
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
    const location = new URL((await startReply).headers().location ?? '');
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

  it('refuses a wrong state with a plain page, accepts the right one once, and never twice', async () => {
    const returnUrl = await providerReturn('pilot-berit');
    const requestsBefore = provider.tokenRequests();

    const forged = await deliver(withParam(returnUrl, 'state', 'not-the-state'));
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
