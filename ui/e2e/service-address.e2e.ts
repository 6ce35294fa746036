// The desktop app's service address in real Chromium: the page is told it runs
// in the desktop host (the host's marker, a message handler that answers
// nothing), so it offers the setting. Refusals keep the old address; a change
// signs out, and from then on every request goes to the other clan's service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  SERVICE_PORT,
  SERVICE_URL,
  apiAs,
  newPage,
  settledShot,
  startOtherService,
  startService,
  stopService,
} from './harness';

const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let other: { url: string; stop: () => Promise<void> } | null = null;

async function desktopPage(): Promise<Page> {
  const page = await newPage();
  await page.addInitScript(() => {
    const w = window as unknown as Record<string, unknown>;
    w.isDesktopHost = true;
    w.webkit = {
      messageHandlers: { tallyhold: { postMessage: async () => Promise.reject(new Error('no')) } },
    };
  });
  return page;
}

/** A token from another service's development sign-in, as its sign-in window would get it. */
async function tokenAt(base: string, email: string): Promise<string> {
  const reply = await fetch(`${base}/api/v1/auth/dev`, {
    method: 'POST',
    body: new URLSearchParams({ email, redirect: 'http://127.0.0.1:5999/callback' }),
    redirect: 'manual',
  });
  const token = new URL(reply.headers.get('location') ?? '').searchParams.get('token');
  if (!token) throw new Error(`no token from ${base}: ${reply.status}`);
  return token;
}

async function submit(page: Page, address: string) {
  await page.getByRole('textbox', { name: 'Address' }).fill(address);
  await page.getByRole('button', { name: 'Check and use' }).click();
}

beforeAll(async () => {
  await startService();
  // The page in these tests lives at the main service's origin, so the other
  // service must allow it, as it allows the desktop app's own origin.
  other = await startOtherService(SERVICE_PORT + 2, ['--origin', SERVICE_URL]);
});

afterAll(async () => {
  await other?.stop();
  await stopService();
});

describe('the service address of the desktop app', () => {
  it('refuses what is not a service, then moves every request to the chosen one', async () => {
    const page = await desktopPage();
    const own = await apiAs('owner@brask.io', 'Owner');
    await page.goto('/login');
    await page.evaluate((token) => localStorage.setItem('th_token', token), own.token);
    await page.goto('/settings');
    await expect.poll(() => page.locator('.service-now').textContent()).toBe(SERVICE_URL);

    await page.getByRole('button', { name: 'Change' }).click();
    const dialog = page.getByRole('dialog', { name: 'Service address' });
    await expect
      .poll(() => dialog.getByRole('textbox', { name: 'Address' }).inputValue())
      .toBe(SERVICE_URL);
    const refusals: [string, string][] = [
      ['http://tally.example.org', 'The address must use https (http only for this computer).'],
      ['https://tally.example.org/app', 'Enter a web address such as'],
      // Nothing listens on the discard port.
      ['http://127.0.0.1:9', 'No answer from that address.'],
    ];
    for (const [address, text] of refusals) {
      await submit(page, address);
      await expect.poll(() => dialog.getByRole('alert').textContent()).toContain(text);
    }
    expect(await page.evaluate(() => localStorage.getItem('th_service'))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('th_token'))).toBe(own.token);

    await submit(page, other!.url);
    await page.waitForURL(/\/login$/);
    expect(await page.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('th_service'))).toBe(other!.url);
    expect(await page.locator('.service-line').textContent()).toBe(
      `Service: 127.0.0.1:${SERVICE_PORT + 2} · change`,
    );

    // A clan that exists only at the other service shows once signed in there.
    const token = await tokenAt(other!.url, 'pilot@other.example');
    const created = await fetch(`${other!.url}/api/v1/orgs`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ name: 'Other Clan' }),
    });
    expect(created.status).toBe(201);
    await page.evaluate((value) => localStorage.setItem('th_token', value), token);
    await page.goto('/clans');
    await expect.poll(() => page.getByText('Other Clan').count()).toBe(1);
    expect(page.url()).toMatch(/\/clans$/);

    // Back to the build's own address: forgotten, and signed out again.
    await page.goto('/settings');
    await page.getByRole('button', { name: 'Change' }).click();
    await page.getByRole('button', { name: 'Use the default' }).click();
    await page.waitForURL(/\/login$/);
    expect(await page.evaluate(() => localStorage.getItem('th_service'))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
    await page.context().close();
  });

  it('works by keyboard and looks right in every theme and both languages', async () => {
    const page = await desktopPage();
    await page.goto('/login');
    for (const theme of THEMES) {
      await page.evaluate((value) => localStorage.setItem('th_theme', value), theme);
      await page.goto('/login');
      await page.locator('.service-line .link-btn').focus();
      await page.keyboard.press('Enter');
      const field = page.getByRole('textbox', { name: 'Address' });
      await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
      await field.fill('http://tally.example.org');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.getByRole('alert').count()).toBe(1);
      await settledShot(page, `service-address-${theme}`);
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
      // Focus returns to the link that opened the dialog.
      expect(await page.evaluate(() => document.activeElement?.className)).toBe('link-btn');
    }
    await page.evaluate(() => localStorage.setItem('th_lang', 'es'));
    await page.goto('/login');
    expect(await page.locator('.service-line').textContent()).toBe(
      `Servicio: 127.0.0.1:${SERVICE_PORT} · cambiar`,
    );
    await page.context().close();
  });
});
