// The four themes in real Chromium: the style gallery (a development-only page
// served by Vite in this process) is screenshotted in each theme, and the
// computed styles that tell the themes apart are checked.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchChromium } from './chromium';
import { startGalleryServer, type GalleryServer } from './gallery-server';

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const RESULTS_DIR = join(UI_DIR, 'test-results');
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;
const VIEWS = ['widgets', 'tables', 'login', 'clans', 'settings', 'modal'] as const;

let server: GalleryServer;
let browser: Browser;
let base: string;
const foreignRequests: string[] = [];

beforeAll(async () => {
  server = await startGalleryServer();
  base = server.base;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(theme: string | null, view: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('request', (request) => {
    if (!request.url().startsWith(base) && !request.url().startsWith('data:')) {
      foreignRequests.push(request.url());
    }
  });
  page.on('pageerror', (error) => console.error(`[page error] ${error.message}`));
  await page.goto(server.url(theme, view));
  await page.locator('#root > *').first().waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

async function shoot(page: Page, name: string): Promise<void> {
  mkdirSync(RESULTS_DIR, { recursive: true });
  // Let the dialog's entry animation finish.
  await page.waitForTimeout(250);
  await page.screenshot({ path: join(RESULTS_DIR, `${name}.png`) });
}

/** Computed style of the first match (or of one of its pseudo-elements). */
function styleOf(page: Page, selector: string, property: string, pseudo?: string): Promise<string> {
  return page.evaluate(
    ([sel, prop, pse]) => {
      const element = document.querySelector(sel);
      if (!element) throw new Error(`no element matches ${sel}`);
      return getComputedStyle(element, pse || null).getPropertyValue(prop);
    },
    [selector, property, pseudo ?? ''] as const,
  );
}

describe('theme screenshots', () => {
  for (const theme of THEMES) {
    test(`every view renders in ${theme}`, async () => {
      for (const view of VIEWS) {
        const page = await open(theme, view);
        expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
        await shoot(page, `theme-${theme}-${view}`);
        await page.context().close();
      }
    });
  }

  test('all six families and their weights ship with the page; nothing comes from elsewhere', async () => {
    const page = await open('neon', 'widgets');
    const faces: [string, number[]][] = [
      ['Chakra Petch', [400, 500, 600, 700]],
      ['JetBrains Mono', [400, 500, 700]],
      ['Space Grotesk', [400, 500, 600, 700]],
      ['Inter', [400, 500, 600, 700]],
      ['Oswald', [400, 500, 600]],
      ['IBM Plex Mono', [400, 500, 600]],
    ];
    const wanted = faces.flatMap(([family, weights]) => weights.map((w) => `${w} ${family}`));
    const loaded = await page.evaluate(async (list) => {
      const found: string[] = [];
      for (const face of list) {
        const [weight, ...family] = face.split(' ');
        const matches = await document.fonts.load(`${weight} 16px "${family.join(' ')}"`);
        if (matches.some((m) => m.status === 'loaded')) found.push(face);
      }
      return found;
    }, wanted);
    expect(loaded).toEqual(wanted);
    expect(foreignRequests).toEqual([]);
    await page.context().close();
  });
});

describe('computed looks', () => {
  test('neon: chamfered panels, buttons and badges, brackets, grid and scan lines', async () => {
    const page = await open('neon', 'widgets');
    expect(await styleOf(page, '.panel', 'clip-path')).toContain('polygon');
    expect(await styleOf(page, '.btn', 'clip-path')).toContain('polygon');
    expect(await styleOf(page, '.badge', 'clip-path')).toContain('polygon');
    expect(await styleOf(page, '.bracket', 'display', '::before')).toBe('block');
    expect(await styleOf(page, 'body', 'opacity', '::after')).toBe('0.35');
    expect(await styleOf(page, 'body', 'opacity', '::before')).toBe('1');
    expect(await styleOf(page, '.btn:not(.btn-ghost)', 'box-shadow')).not.toBe('none');
    expect(await styleOf(page, 'body', 'font-family')).toContain('Chakra Petch');
    await page.context().close();
  });

  test('a root without data-theme looks like neon', async () => {
    const page = await open(null, 'widgets');
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    expect(await styleOf(page, '.panel', 'clip-path')).toContain('polygon');
    expect(await styleOf(page, 'body', 'opacity', '::after')).toBe('0.35');
    await page.context().close();
  });

  test('atlas: 12 px rounding, no brackets, no grid, glow, scan lines or panel blur', async () => {
    const page = await open('atlas', 'widgets');
    expect(await styleOf(page, '.panel', 'border-radius')).toBe('12px');
    expect(await styleOf(page, '.panel', 'clip-path')).toBe('none');
    expect(await styleOf(page, '.panel', 'backdrop-filter')).toBe('none');
    expect(await styleOf(page, '.bracket', 'display', '::before')).toBe('none');
    expect(await styleOf(page, '.bracket', 'display', '::after')).toBe('none');
    expect(await styleOf(page, 'body', 'opacity', '::before')).toBe('0');
    expect(await styleOf(page, 'body', 'opacity', '::after')).toBe('0');
    expect(await styleOf(page, '.btn:not(.btn-ghost)', 'box-shadow')).toBe('none');
    await page.context().close();
  });

  test('bunker: square corners, upper-case headings and brand mark, monospaced body', async () => {
    const page = await open('bunker', 'widgets');
    expect(await styleOf(page, '.page-h h1', 'text-transform')).toBe('uppercase');
    expect(await styleOf(page, '.sidebar .mark', 'text-transform')).toBe('uppercase');
    expect(await styleOf(page, '.panel', 'border-radius')).toBe('0px');
    expect(await styleOf(page, 'body', 'font-family')).toContain('IBM Plex Mono');
    await page.context().close();
  });

  test('the dialog box keeps its shadow where the theme has no glow', async () => {
    for (const theme of ['neon', 'atlas'] as const) {
      const page = await open(theme, 'modal');
      expect(await styleOf(page, '.modal-box', 'box-shadow')).toContain('60px');
      await page.context().close();
    }
  });

  test('a disabled button is visibly faded', async () => {
    const page = await open('neon', 'widgets');
    expect(Number(await styleOf(page, '.btn:disabled', 'opacity'))).toBeLessThan(0.6);
    expect(await styleOf(page, '.btn:disabled', 'cursor')).toBe('not-allowed');
    await page.context().close();
  });
});

describe('switching in the page', () => {
  test('a theme option restyles at once and survives a reload', async () => {
    const page = await open('neon', 'settings');
    await page.getByRole('button', { name: 'Atlas' }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('atlas');
    expect(await styleOf(page, '.opt.on', 'border-radius')).toBe('12px');
    expect(await page.getByRole('button', { name: 'Atlas' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    await page.goto(`${base}/e2e/style-gallery/?view=settings`);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('atlas');
    await page.context().close();
  });

  test('the language list opens past the settings panel and switches every text', async () => {
    const page = await open('neon', 'settings');
    await page.getByRole('button', { name: 'Language' }).click();
    await shoot(page, 'theme-neon-settings-language-open');
    // The list reaches past the panel's bottom edge and is not cut off there.
    const panel = await page.locator('.settings-body .panel').boundingBox();
    const spanish = page.getByRole('option', { name: /Español/ });
    const option = await spanish.boundingBox();
    if (!panel || !option) throw new Error('panel or option not laid out');
    expect(option.y + option.height).toBeGreaterThan(panel.y + panel.height);
    const hit = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest('[role="option"]')?.textContent,
      [option.x + option.width / 2, option.y + option.height - 4] as const,
    );
    expect(hit).toContain('Español');
    await page.getByRole('option', { name: /Español/ }).click();
    await expect.poll(() => page.locator('h1').textContent()).toBe('Ajustes');
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('es');
    expect(await page.getByRole('listbox').count()).toBe(0);
    await page.context().close();
  });

  test('a drag from inside the dialog keeps it; Escape in its field closes it', async () => {
    const page = await open('neon', 'modal');
    const box = await page.getByRole('dialog').boundingBox();
    if (!box) throw new Error('no dialog box');
    await page.mouse.move(box.x + 20, box.y + box.height - 20);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 4 });
    await page.mouse.up();
    expect(await page.getByRole('dialog').count()).toBe(1);
    await page.getByRole('dialog').getByRole('textbox').focus();
    await page.keyboard.press('Escape');
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.context().close();
  });
});
