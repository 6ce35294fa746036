// Signing in with Discord beside Google: the service runs Discord's OAuth2
// flow with PKCE against a local stand-in of Discord's three endpoints, reads
// the account's verified e-mail address and hands its own token to the
// interface. The service offers Google too (a real OpenID provider on
// loopback), so the sign-in page shows both buttons.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import {
  DISCORD_CLIENT_ID,
  DISCORD_CLIENT_SECRET,
  type DiscordAccount,
  type DiscordStandIn,
  startDiscordStandIn,
} from './discord-stand-in.mjs';
import { freePort, type ServiceProcess, startServiceProcess, UI_DIST } from './harness';
import { CLIENT_ID, CLIENT_SECRET, startTestProvider, type TestProvider } from './test-provider';

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const RESULTS_DIR = join(UI_DIR, 'test-results');
const CALLBACK_PATH = '/api/v1/auth/discord/callback';
const BINDING_COOKIE = 'tallyhold_sign_in';
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let discord: DiscordStandIn;
let google: TestProvider;
let service: ServiceProcess | null = null;
let browser: Browser;
let dataDir: string;
let base: string;
let redirectUri: string;

beforeAll(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  // Without --discord-redirect-uri the service names its own address.
  redirectUri = `${base}${CALLBACK_PATH}`;
  discord = await startDiscordStandIn({ redirectUri });
  google = await startTestProvider(`${base}/api/v1/auth/google/callback`);
  dataDir = mkdtempSync(join(tmpdir(), 'tallyhold-discord-'));
  const discordSecret = join(dataDir, 'discord-secret');
  const googleSecret = join(dataDir, 'google-secret');
  writeFileSync(discordSecret, `${DISCORD_CLIENT_SECRET}\n`, { mode: 0o600 });
  writeFileSync(googleSecret, `${CLIENT_SECRET}\n`, { mode: 0o600 });
  service = await startServiceProcess(port, [
    '--ui',
    UI_DIST,
    '--oidc-issuer',
    google.issuer,
    '--oidc-client-id',
    CLIENT_ID,
    '--oidc-client-secret-file',
    googleSecret,
    '--discord-base',
    discord.base,
    '--discord-client-id',
    DISCORD_CLIENT_ID,
    '--discord-client-secret-file',
    discordSecret,
  ]);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close().catch(() => undefined);
  await service?.stop();
  await discord?.close();
  await google?.close();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function newPage(theme = 'neon'): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((key) => localStorage.setItem('th_theme', key), theme);
  return context.newPage();
}

const account = (name: string, changes: Partial<DiscordAccount> = {}): DiscordAccount => ({
  username: name,
  global_name: `Pilot ${name}`,
  email: `${name}@clan.example`,
  verified: true,
  ...changes,
});

async function me(token: string) {
  const reply = await fetch(`${base}/api/v1/me`, { headers: { authorization: `Bearer ${token}` } });
  return {
    status: reply.status,
    body: (await reply.json()) as { user?: { email: string; display_name: string | null } },
  };
}

/** The binding cookie the service gave the "browser" of each sign-in, by state. */
const bindingCookies = new Map<string, string>();

/**
 * Runs a sign-in up to Discord's return and stops there, as a browser would
 * but without one: resolves with the return address (code and state), unanswered.
 */
async function discordReturn(): Promise<string> {
  const target = encodeURIComponent(`${base}/auth/callback`);
  const start = await fetch(`${base}/api/v1/auth/discord?redirect=${target}`, {
    redirect: 'manual',
  });
  const cookie = start.headers.getSetCookie()[0] ?? '';
  const authorize = await fetch(start.headers.get('location') ?? '', { redirect: 'manual' });
  const returnUrl = authorize.headers.get('location') ?? '';
  if (!returnUrl.startsWith(`${redirectUri}?`)) {
    throw new Error(`Discord answered ${authorize.status} and returned to ${returnUrl}`);
  }
  const state = new URL(returnUrl).searchParams.get('state') ?? '';
  bindingCookies.set(state, cookie.split(';')[0].slice(BINDING_COOKIE.length + 1));
  return returnUrl;
}

/** Delivers a return address as the browser that started its sign-in would, or without a cookie. */
async function deliver(returnUrl: string, withCookie = true) {
  const cookie = bindingCookies.get(new URL(returnUrl).searchParams.get('state') ?? '');
  const reply = await fetch(returnUrl, {
    redirect: 'manual',
    headers: withCookie && cookie ? { cookie: `${BINDING_COOKIE}=${cookie}` } : {},
  });
  const location = reply.headers.get('location');
  return {
    status: reply.status,
    location: location ? new URL(location) : null,
    text: await reply.text(),
  };
}

describe('signing in with Discord', () => {
  it('runs the whole redirect sequence in the browser and lands on the clan list', async () => {
    discord.setAccount(account('anna'));
    const page = await newPage();
    const startReply = page.waitForResponse((reply) =>
      reply.url().startsWith(`${base}/api/v1/auth/discord?`),
    );
    await page.goto(`${base}/login`);
    await page.getByRole('button', { name: 'Sign in with Discord' }).click();
    const started = await startReply;
    expect((await started.allHeaders())['set-cookie']).toMatch(
      new RegExp(
        `^${BINDING_COOKIE}=[A-Za-z0-9_-]{43}; Max-Age=600; Path=${CALLBACK_PATH}; HttpOnly; SameSite=Lax$`,
      ),
    );
    const location = new URL(started.headers().location ?? '');
    expect(`${location.origin}${location.pathname}`).toBe(`${discord.base}/oauth2/authorize`);
    expect(Object.fromEntries(location.searchParams)).toMatchObject({
      response_type: 'code',
      client_id: DISCORD_CLIENT_ID,
      redirect_uri: redirectUri,
      scope: 'identify email',
      code_challenge_method: 'S256',
    });
    expect(location.searchParams.get('code_challenge')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(location.searchParams.get('state')).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await page.waitForURL(`${base}/clans`);
    const token = await page.evaluate(() => localStorage.getItem('th_token'));
    expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await expect(me(token!)).resolves.toMatchObject({
      status: 200,
      body: { user: { email: 'anna@clan.example', display_name: 'Pilot anna' } },
    });
    await page.context().close();
  });

  it('a refusal at Discord brings the browser back to the sign-in page without a token', async () => {
    discord.setAccount(null);
    const page = await newPage();
    const returns: string[] = [];
    page.on('request', (request) => {
      if (request.url().startsWith(`${base}/auth/callback`)) returns.push(request.url());
    });
    try {
      await page.goto(`${base}/login`);
      const before = discord.tokenRequests();
      await page.getByRole('button', { name: 'Sign in with Discord' }).click();
      await page.waitForURL(`${base}/login`);
      expect(returns).toHaveLength(1);
      const back = new URL(returns[0]);
      expect(back.searchParams.get('error')).toBe('access_denied');
      expect(back.searchParams.has('token')).toBe(false);
      expect(await page.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
      expect(discord.tokenRequests()).toBe(before);
    } finally {
      discord.setAccount(account('anna'));
      await page.context().close();
    }
  });

  it('a return address Discord does not have registered goes no further than Discord', async () => {
    discord.setRegisteredRedirect('https://clan.example/api/v1/auth/discord/callback');
    const page = await newPage();
    try {
      await page.goto(`${base}/login`);
      const refusal = page.waitForResponse((reply) => reply.url().startsWith(discord.base));
      await page.getByRole('button', { name: 'Sign in with Discord' }).click();
      expect((await refusal).status()).toBe(400);
      expect(await page.locator('h1').textContent()).toBe('Invalid OAuth2 redirect_uri');
      expect(await page.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
    } finally {
      discord.setRegisteredRedirect(redirectUri);
      await page.context().close();
    }
  });

  it('refuses the return link opened in another browser, and the link is spent for its own', async () => {
    discord.setAccount(account('mallory'));
    const returnLink = await discordReturn();
    const before = discord.tokenRequests();
    const victim = await newPage();
    const refused = await victim.goto(returnLink);
    expect(refused?.status()).toBe(400);
    expect(await victim.locator('h1').textContent()).toBe('Sign-in not completed');
    expect(victim.url()).toBe(returnLink);
    expect(await victim.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
    const late = await deliver(returnLink);
    expect(late.status).toBe(400);
    expect(discord.tokenRequests()).toBe(before);
    await victim.context().close();
  });

  it('accepts the return once and refuses it replayed', async () => {
    discord.setAccount(account('berit'));
    const returnUrl = await discordReturn();
    const before = discord.tokenRequests();
    const first = await deliver(returnUrl);
    expect(first.status).toBe(302);
    expect(`${first.location?.origin}${first.location?.pathname}`).toBe(`${base}/auth/callback`);
    await expect(me(first.location?.searchParams.get('token') ?? '')).resolves.toMatchObject({
      status: 200,
      body: { user: { email: 'berit@clan.example' } },
    });
    const replayed = await deliver(returnUrl);
    expect(replayed.status).toBe(400);
    expect(replayed.location).toBeNull();
    expect(replayed.text).toContain('Sign-in not completed');
    expect(discord.tokenRequests()).toBe(before + 1);
  });

  // What Discord holds when the user authorises (the account), then what
  // changes before the code comes back (Discord's reachability, its settings).
  const refusals: [string, DiscordAccount, () => void, string][] = [
    [
      'an unverified e-mail address',
      account('una', { verified: false }),
      () => {},
      'sign_in_refused',
    ],
    [
      'an account without an e-mail address',
      account('noemi', { email: null }),
      () => {},
      'sign_in_refused',
    ],
    [
      'an unreachable Discord',
      account('kept'),
      () => discord.setFailure('drop'),
      'provider_unavailable',
    ],
    [
      'a return address changed at Discord before the code exchange',
      account('kept'),
      () => discord.setRegisteredRedirect('https://clan.example/api/v1/auth/discord/callback'),
      'sign_in_refused',
    ],
  ];

  it.each(refusals)(
    'refuses %s: back to the target without a token',
    async (_name, signedIn, meanwhile, error) => {
      discord.setAccount(signedIn);
      const returnUrl = await discordReturn();
      meanwhile();
      const before = discord.tokenRequests();
      try {
        const reply = await deliver(returnUrl);
        expect(reply.status).toBe(302);
        expect(`${reply.location?.origin}${reply.location?.pathname}`).toBe(
          `${base}/auth/callback`,
        );
        expect(reply.location?.searchParams.has('token')).toBe(false);
        expect(reply.location?.searchParams.get('error')).toBe(error);
        // The code did reach Discord (or was tried): the refusal came after the exchange.
        expect(discord.tokenRequests()).toBe(before + 1);
      } finally {
        discord.setFailure(null);
        discord.setRegisteredRedirect(redirectUri);
        discord.setAccount(account('anna'));
      }
    },
  );

  it('refuses a provider error on the return without asking for a token', async () => {
    const returnUrl = new URL(await discordReturn());
    const before = discord.tokenRequests();
    returnUrl.searchParams.delete('code');
    returnUrl.searchParams.set('error', 'access_denied');
    const reply = await deliver(returnUrl.toString());
    expect(reply.status).toBe(302);
    expect(reply.location?.searchParams.has('token')).toBe(false);
    expect(reply.location?.searchParams.get('error')).toBe('access_denied');
    expect(discord.tokenRequests()).toBe(before);
  });
});

describe('the sign-in screen with one provider and with two', () => {
  const variants = [
    ['google', ['google']],
    ['google-discord', ['google', 'discord']],
  ] as const;
  for (const theme of THEMES) {
    for (const [name, providers] of variants) {
      it(`${theme}: ${providers.join(' and ')}`, async () => {
        const page = await newPage(theme);
        // One provider: a service that offers Google alone.
        if (providers.length === 1) {
          await page.route('**/api/v1/auth/providers', (route) =>
            route.fulfill({ status: 200, json: { providers } }),
          );
        }
        await page.goto(`${base}/login`);
        await page.getByRole('button', { name: 'Sign in with Google' }).waitFor();
        const discordButton = page.getByRole('button', { name: 'Sign in with Discord' });
        if (providers.length === 2) await discordButton.waitFor();
        await page.evaluate(() => document.fonts.ready);
        await page.waitForTimeout(250);
        expect(await discordButton.count()).toBe(providers.length - 1);
        // The two buttons are alike: same width and height, 10 px apart.
        const buttons = await page
          .locator('.login .body .btn')
          .evaluateAll((elements) => elements.map((e) => e.getBoundingClientRect().toJSON()));
        expect(buttons).toHaveLength(providers.length);
        if (buttons.length === 2) {
          expect(buttons[1].width).toBe(buttons[0].width);
          expect(buttons[1].height).toBe(buttons[0].height);
          expect(buttons[1].top - buttons[0].bottom).toBe(10);
        }
        mkdirSync(RESULTS_DIR, { recursive: true });
        await page.screenshot({ path: join(RESULTS_DIR, `sign-in-${name}-${theme}.png`) });
        await page.context().close();
      });
    }
  }
});
