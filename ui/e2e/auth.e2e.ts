// Signing in and out in a real browser against the reference service.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  SERVICE_URL,
  UI_DIST,
  apiAs,
  newPage,
  screenshot,
  signIn,
  startService,
  stopService,
  storeToken,
} from './harness';

beforeAll(startService);
afterAll(stopService);

const storedToken = (page: Page) => page.evaluate(() => localStorage.getItem('th_token'));
const path = (page: Page) => new URL(page.url()).pathname;

async function meWith(token: string) {
  const reply = await fetch(`${SERVICE_URL}/api/v1/me`, {
    headers: { authorization: `Bearer ${token}` },
  });
  return { status: reply.status, body: (await reply.json()) as { user?: { email: string } } };
}

describe('signing in by redirect', () => {
  it('a visitor without a token lands on the sign-in page', async () => {
    const page = await newPage();
    const scripts: string[] = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
    });
    await page.goto('/');
    await page.waitForURL(/\/login$/);
    // The address changes as the router moves; the page paints just after.
    await page.getByRole('button', { name: 'Sign in with Google' }).waitFor({ state: 'visible' });
    await expect(page.locator('.statusline').innerText()).resolves.toMatch(
      /NODE · 127\.0\.0\.1[\s\S]*STATUS · ONLINE[\s\S]*BUILD v0\.1\.1/,
    );
    // In a browser the host glue chunks are never fetched.
    expect(scripts.length).toBeGreaterThan(0);
    expect(scripts.filter((script) => /\/(event|window)-[\w-]+\.js$/.test(script))).toEqual([]);
    await page.context().close();
  });

  it('the Google button goes through the service and back to /clans with the token stored', async () => {
    const page = await newPage();
    await page.goto('/login');
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    await page.waitForURL(/\/api\/v1\/auth\/google\?/);
    // The return address travels fully encoded, as one query value.
    expect(new URL(page.url()).search).toBe(
      `?redirect=${encodeURIComponent(`${SERVICE_URL}/auth/callback`)}`,
    );
    await page.locator('input[name="email"]').fill('ana@example.com');
    await page.locator('input[name="name"]').fill('Ana Vega');
    await page.locator('form [type="submit"]').click();
    await page.waitForURL(/\/clans$/);

    const token = await storedToken(page);
    expect(token).toBeTruthy();
    await expect(meWith(token!)).resolves.toMatchObject({
      status: 200,
      body: { user: { email: 'ana@example.com' } },
    });
    // The callback address with its token was replaced: one step back is the
    // service's sign-in page, not the callback (which would sign in again).
    await page.goBack();
    expect(path(page)).toBe('/api/v1/auth/google');
    await page.context().close();
  });

  it('/login while signed in goes straight to /clans', async () => {
    const page = await newPage();
    await signIn(page, 'bo@example.com');
    await page.goto('/login');
    await page.waitForURL(/\/clans$/);
    await expect(storedToken(page)).resolves.toBeTruthy();
    await page.context().close();
  });

  it('a stored token the service refuses signs the user out to /login and is forgotten', async () => {
    const page = await newPage();
    await storeToken(page, 'a-token-the-service-never-issued');
    await page.goto('/clans');
    await page.waitForURL(/\/login$/);
    await expect(storedToken(page)).resolves.toBeNull();
    await expect(
      page.getByRole('button', { name: 'Sign in with Google' }).isVisible(),
    ).resolves.toBe(true);
    await page.context().close();
  });
});

describe('the callback page', () => {
  it.each([
    ['the query', (token: string) => `/auth/callback?token=${token}`],
    ['the fragment', (token: string) => `/auth/callback#token=${token}`],
  ])('takes a token from %s and shows /clans', async (_where, address) => {
    const { token } = await apiAs('cy@example.com');
    const page = await newPage();
    await page.goto(address(token));
    await page.waitForURL(/\/clans$/);
    await expect(storedToken(page)).resolves.toBe(token);
    await page.context().close();
  });

  it.each([
    ['no token', '/auth/callback'],
    ['an empty query token, even with one in the fragment', '/auth/callback?token=#token=x'],
  ])('with %s goes to /login and stores nothing', async (_name, address) => {
    const page = await newPage();
    await page.goto(address);
    await page.waitForURL(/\/login$/);
    await expect(storedToken(page)).resolves.toBeNull();
    await page.context().close();
  });
});

describe('the sign-in page look', () => {
  it('in every theme and both languages (screenshots in test-results)', async () => {
    const page = await newPage();
    await page.goto('/login');
    for (const theme of ['neon', 'vanguard', 'atlas', 'bunker']) {
      await page.locator(`.login-top .sw-${theme}`).click();
      await expect(page.evaluate(() => document.documentElement.dataset.theme)).resolves.toBe(
        theme,
      );
      await screenshot(page, `login-${theme}`);
    }
    await page.getByRole('button', { name: 'Language' }).click();
    await page.getByRole('option', { name: /ES/ }).click();
    await expect(page.getByRole('button', { name: 'Entrar con Google' }).isVisible()).resolves.toBe(
      true,
    );
    await expect(page.locator('.statusline').innerText()).resolves.toMatch(/BUILD v0\.1\.1/);
    await screenshot(page, 'login-bunker-es');
    await page.locator('.login-top .sw-neon').click();
    await screenshot(page, 'login-neon-es');
    await page.context().close();
  });
});

describe('the host glue', () => {
  it('events and windows are separate chunks, outside the main module', () => {
    const assets = join(UI_DIST, 'assets');
    const scripts = readdirSync(assets).filter((name) => name.endsWith('.js'));
    const text = (name: string) => readFileSync(join(assets, name), 'latin1');
    const holding = (command: string) => scripts.filter((name) => text(name).includes(command));
    expect(holding('event.unlisten')).toEqual([expect.stringMatching(/^event-[\w-]+\.js$/)]);
    expect(holding('window.create')).toEqual([expect.stringMatching(/^window-[\w-]+\.js$/)]);
  });
});
