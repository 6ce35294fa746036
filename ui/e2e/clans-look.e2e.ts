// The clan screens in every theme: screenshots to look at, and the layout
// rules that hold in all of them (the window never scrolls; the shell's
// content area scrolls on its own).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { apiAs, newPage, screenshot, startService, stopService, storeToken } from './harness';

const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let page: Page;
let clanPath = '';

beforeAll(async () => {
  await startService();
  const lee = await apiAs('lee@brask.io', 'Lee Okafor');
  const clan = await lee.request<{ id: string }>('POST', '/api/v1/orgs', { name: 'Iron Veil' });
  await lee.request('POST', '/api/v1/orgs', { name: 'Dust Runners' });
  clanPath = `/clan/${clan.id}`;
  page = await newPage();
  await storeToken(page, lee.token);
});
afterAll(async () => {
  await page?.context().close();
  await stopService();
});

const windowScrolls = (p: Page) =>
  p.evaluate(() => {
    const root = document.scrollingElement!;
    return root.scrollHeight > window.innerHeight || root.scrollWidth > window.innerWidth;
  });

describe.each(THEMES)('%s theme', (theme) => {
  beforeAll(async () => {
    await page.evaluate((key) => localStorage.setItem('th_theme', key), theme);
  });

  it('shows the clan list and the shell without scrolling the window', async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/clans');
    await page.locator('.clan').nth(1).waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    expect(await windowScrolls(page)).toBe(false);
    await screenshot(page, `clans-look-${theme}-list`);

    await page.goto(`${clanPath}/join-requests`);
    await page.getByText('No pending requests.').waitFor();
    expect(await windowScrolls(page)).toBe(false);
    await screenshot(page, `clans-look-${theme}-join-requests`);
  });

  it('scrolls only the content area when the page is taller than the window', async () => {
    await page.setViewportSize({ width: 1280, height: 300 });
    await page.goto(clanPath);
    await page.locator('.stat .v.cy', { hasText: '1' }).waitFor();
    expect(await windowScrolls(page)).toBe(false);
    const content = await page
      .locator('.content')
      .evaluate((el) => ({ scrolls: el.scrollHeight > el.clientHeight }));
    expect(content.scrolls).toBe(true);
    // The sidebar footer stays in view: the shell fills the window, not more.
    const foot = await page.locator('.sidebar .foot').boundingBox();
    expect(foot!.y + foot!.height).toBeLessThanOrEqual(300);
  });
});
