// The update banner in real Chromium, and the update flow's absence there:
// the banner in both states in the four themes (style gallery, served by Vite
// in this process) with its computed look; then the built interface against
// the reference service, which must never be asked for an update.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchChromium } from './chromium';
import { startGalleryServer, type GalleryServer } from './gallery-server';
import { newPage, SERVICE_URL, signIn, startService, stopService } from './harness';

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const RESULTS_DIR = join(UI_DIR, 'test-results');
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

/** Each theme's own values of the variables the banner uses. */
function themeVariables(page: Page) {
  return page.evaluate(() => {
    const root = getComputedStyle(document.documentElement);
    const probe = document.createElement('div');
    document.body.appendChild(probe);
    const resolved = (property: string, value: string) => {
      probe.style.setProperty(property, value);
      const out = getComputedStyle(probe).getPropertyValue(property);
      probe.style.removeProperty(property);
      return out;
    };
    const values = {
      panel: resolved('background-color', root.getPropertyValue('--panel')),
      line: resolved('border-top-color', root.getPropertyValue('--line-2')),
      cyan: resolved('color', root.getPropertyValue('--cyan')),
      radius: resolved('border-top-left-radius', root.getPropertyValue('--radius')),
      mono: resolved('font-family', root.getPropertyValue('--font-mono')),
    };
    probe.remove();
    return values;
  });
}

function bannerStyle(page: Page) {
  return page.locator('.update-banner').evaluate((banner) => {
    const style = getComputedStyle(banner);
    const box = banner.getBoundingClientRect();
    return {
      text: banner.textContent,
      position: style.position,
      fromRight: Math.round(window.innerWidth - box.right),
      fromBottom: Math.round(window.innerHeight - box.bottom),
      zIndex: style.zIndex,
      background: style.backgroundColor,
      border: `${style.borderTopWidth} ${style.borderTopStyle} ${style.borderTopColor}`,
      radius: style.borderTopLeftRadius,
      padding: style.padding,
      font: `${style.fontSize} ${style.fontFamily}`,
      color: style.color,
      shadow: style.boxShadow,
      onTop: document.elementFromPoint(box.left + 4, box.top + 4) === banner,
    };
  });
}

describe('the update banner', () => {
  let server: GalleryServer;
  let browser: Browser;

  beforeAll(async () => {
    server = await startGalleryServer();
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  const STATES = [
    ['update-downloading', 'Updating to v0.6.1…'],
    ['update-done', 'Restarting…'],
  ] as const;
  for (const theme of THEMES) {
    for (const [view, text] of STATES) {
      test(`in ${theme}, "${text}": fixed in the corner over the page, in the theme's colours`, async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
        const page = await context.newPage();
        await page.goto(server.url(theme, view));
        await page.locator('.update-banner').waitFor();
        await page.evaluate(() => document.fonts.ready);
        const theirs = await themeVariables(page);
        expect(await bannerStyle(page)).toEqual({
          text,
          position: 'fixed',
          fromRight: 14,
          fromBottom: 14,
          zIndex: '2000',
          background: theirs.panel,
          border: `1px solid ${theirs.line}`,
          radius: theirs.radius,
          padding: '8px 14px',
          font: `12px ${theirs.mono}`,
          color: theirs.cyan,
          shadow: 'rgba(0, 0, 0, 0.45) 0px 8px 24px 0px',
          onTop: true,
        });
        mkdirSync(RESULTS_DIR, { recursive: true });
        await page.waitForTimeout(150);
        await page.screenshot({ path: join(RESULTS_DIR, `update-banner-${theme}-${view}.png`) });
        await context.close();
      });
    }
  }
});

describe('outside the desktop host', () => {
  beforeAll(startService);
  afterAll(stopService);

  test('no update is asked for and no banner shows, signed out or in', async () => {
    const page = await newPage();
    const asked: string[] = [];
    const logged: string[] = [];
    page.on('request', (request) => {
      if (request.url().includes('/api/updates')) asked.push(request.url());
    });
    page.on('console', (message) => logged.push(message.text()));
    await page.goto('/login');
    await page.getByRole('button', { name: /google/i }).waitFor();
    await signIn(page, 'update.check@example.com');
    await page.reload();
    await page.waitForURL(/\/clans$/);
    await page.waitForTimeout(1000);
    expect(asked).toEqual([]);
    // A flow that ran anyway would have failed without a host, and said so.
    expect(logged.filter((text) => text.includes('[updater]'))).toEqual([]);
    expect(await page.locator('.update-banner').count()).toBe(0);
    expect(await page.evaluate(() => 'isDesktopHost' in window)).toBe(false);
    expect(new URL(page.url()).origin).toBe(SERVICE_URL);
    await page.context().close();
  });
});
