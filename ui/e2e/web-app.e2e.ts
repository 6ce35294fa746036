// The interface as an installable web app, in a Chromium with a profile on
// disk: installable, starting with the service cut, and taking a new build.
// The tests run in order on one service whose interface folder is a copy the
// last test changes, as a new deployment would.
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { writeShellWorker } from '../install/build-web-app';
import { cacheName } from '../install/worker-rules';
import { THEMES } from '../theme/theme-store';
import { launchProfileChromium } from './chromium';
import {
  cutService,
  newPage,
  restoreService,
  SERVICE_URL,
  settledShot,
  setUpClan,
  startServiceWith,
  stopService,
  UI_DIST,
} from './harness';

let uiDir: string;
let profileDir: string;
let browser: BrowserContext;
let token: string;
let orgId: string;

beforeAll(async () => {
  uiDir = mkdtempSync(join(tmpdir(), 'tallyhold-web-app-ui-'));
  cpSync(UI_DIST, uiDir, { recursive: true });
  await startServiceWith({ uiDir });
  profileDir = mkdtempSync(join(tmpdir(), 'tallyhold-web-app-profile-'));
  browser = await launchProfileChromium(profileDir, { baseURL: SERVICE_URL });
  const clan = await setUpClan({ email: 'ana@example.com', name: 'Ana' }, 'Red Hollow', []);
  token = clan.owner.token;
  orgId = clan.orgId;
});

afterAll(async () => {
  await browser?.close();
  await stopService();
  rmSync(uiDir, { recursive: true, force: true });
  rmSync(profileDir, { recursive: true, force: true });
});

/** A signed-in page on the clan list, once the worker controls it. */
async function controlledClanList(): Promise<Page> {
  const page = await browser.newPage();
  await page.goto('/login');
  await page.evaluate((value) => localStorage.setItem('th_token', value), token);
  await page.goto('/clans');
  await page.getByRole('button', { name: /Red Hollow/ }).waitFor();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  return page;
}

interface WorkerState {
  caches: string[];
  active: string | undefined;
  pending: boolean;
}

function workerState(page: Page): Promise<WorkerState> {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return {
      caches: (await caches.keys()).sort(),
      active: registration?.active?.state,
      pending: Boolean(registration?.installing || registration?.waiting),
    };
  });
}

/** The version of the shell this folder holds, as its worker declares it. */
function servedVersion(): string {
  const worker = readFileSync(join(uiDir, 'sw.js'), 'utf8');
  return /"version":"([0-9a-f]+)"/.exec(worker)![1];
}

describe('the installable web app', () => {
  it('links its manifest, keeps its shell and reports no installability errors', async () => {
    const page = await controlledClanList();
    const cdp = await browser.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    expect(manifest.url).toBe(`${SERVICE_URL}/manifest.webmanifest`);
    expect(manifest.errors).toEqual([]);
    expect(JSON.parse(manifest.data!)).toMatchObject({
      name: 'BRASK-Tallyhold',
      display: 'standalone',
      start_url: '/',
      scope: '/',
    });
    await expect
      .poll(async () => (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors)
      .toEqual([]);
    await expect
      .poll(() => workerState(page))
      .toEqual({
        caches: [cacheName(servedVersion())],
        active: 'activated',
        pending: false,
      });
    await page.close();
  });

  it('inside the desktop host, asks for neither the worker nor the manifest', async () => {
    const page = await newPage();
    const asked: string[] = [];
    page.on('request', (request) => asked.push(new URL(request.url()).pathname));
    await page.addInitScript(() => {
      window.isDesktopHost = true;
    });
    await page.goto('/login');
    await page.waitForLoadState('networkidle');
    expect(asked).toContain('/login');
    expect(asked).not.toContain('/sw.js');
    expect(asked).not.toContain('/manifest.webmanifest');
    expect(await page.locator('link[rel="manifest"]').count()).toBe(0);
    expect(await page.evaluate(() => navigator.serviceWorker.getRegistrations())).toHaveLength(0);
    await page.context().close();
  });

  it('starts with the service cut: the signed-in frame says "Service unreachable"', async () => {
    await (await controlledClanList()).close();
    await cutService();
    const page = await browser.newPage();
    // No browser error page: the kept shell, still signed in.
    await page.goto('/clans');
    const notice = page.getByRole('alert');
    await expect.poll(() => notice.textContent()).toContain('Service unreachable');
    expect(await page.getByRole('heading', { name: 'My clans' }).isVisible()).toBe(true);
    expect(await page.getByText("You're not in any clan yet.").count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('th_token'))).toBe(token);

    for (const theme of THEMES) {
      await page.evaluate((key) => localStorage.setItem('th_theme', key), theme);
      await page.goto(`/clan/${orgId}`);
      await page.getByRole('alert').waitFor();
      expect(await page.locator('.sidebar').isVisible()).toBe(true);
      await settledShot(page, `web-app-unreachable-${theme}`);
    }
    await page.evaluate(() => localStorage.removeItem('th_theme'));
    await page.goto('/clans');
    await page.getByRole('alert').waitFor();

    // Back again: the keyboard reaches Retry, and the clan list fills in.
    await restoreService();
    const retry = page.getByRole('button', { name: 'Retry' });
    for (let presses = 0; presses < 12; presses += 1) {
      await page.keyboard.press('Tab');
      if (await retry.evaluate((button) => button === document.activeElement)) break;
    }
    expect(await retry.evaluate((button) => button === document.activeElement)).toBe(true);
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: /Red Hollow/ }).waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    await page.close();
  });

  it('takes a new build on the next start, while a page of the old one still loads its chunks', async () => {
    const oldPage = await controlledClanList();
    const oldVersion = servedVersion();
    const lazyChunk = readdirSync(join(uiDir, 'assets')).find((name) =>
      /^window-.*\.js$/.test(name),
    );
    expect(lazyChunk).toBeDefined();

    // The new build: another start page, and a chunk of the old build is gone.
    const index = join(uiDir, 'index.html');
    writeFileSync(
      index,
      readFileSync(index, 'utf8').replace(
        '</head>',
        '<meta name="build" content="second" /></head>',
      ),
    );
    rmSync(join(uiDir, 'assets', lazyChunk!));
    const newVersion = await writeShellWorker(uiDir);
    expect(newVersion).not.toBe(oldVersion);
    expect((await fetch(`${SERVICE_URL}/assets/${lazyChunk}`)).status).toBe(404);

    // The next start finds the new worker, which keeps the new shell and takes
    // over; the old shell stays for pages that were opened under it.
    const page = await browser.newPage();
    await page.goto('/clans');
    await expect
      .poll(() => workerState(page), { timeout: 30_000 })
      .toEqual({
        caches: [cacheName(newVersion), cacheName(oldVersion)].sort(),
        active: 'activated',
        pending: false,
      });
    // Kept by the worker, so no cache of the browser's own is needed for it.
    expect(
      await oldPage.evaluate(
        async (url) => (await caches.match(url)) !== undefined,
        `/assets/${lazyChunk}`,
      ),
    ).toBe(true);
    // Written as text: the test runner rewrites a dynamic import in its own code.
    const loaded = await oldPage.evaluate(
      `import('/assets/${lazyChunk}').then((chunk) => Object.keys(chunk).length > 0)`,
    );
    expect(loaded).toBe(true);

    // With the service cut, a start uses the new shell, whole.
    await cutService();
    const offline = await browser.newPage();
    await offline.goto('/clans');
    expect(await offline.locator('meta[name="build"]').getAttribute('content')).toBe('second');
    await offline.getByRole('alert').waitFor();
    expect(await offline.getByRole('heading', { name: 'My clans' }).isVisible()).toBe(true);
  });
});
