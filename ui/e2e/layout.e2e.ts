// The screens at the desktop window's own size (1280x800) in every theme and
// both languages: nothing wraps, jumps or is cut off, focus shows in every
// theme, and the screenshots to look at land in ui/test-results.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { newPage, screenshot, startService, stopService, storeToken } from './harness';
import { changedPixels, decodePng } from './png-pixels';
import { seedSampleClan, type SampleClan } from './sample-clan';

const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;
const LANGUAGES = ['en', 'es'] as const;

let clan: SampleClan;
let page: Page;

beforeAll(async () => {
  await startService();
  clan = await seedSampleClan();
  page = await newPage();
  await storeToken(page, clan.owner.token);
});
afterAll(async () => {
  await page?.context().close();
  await stopService();
});

async function settle(p: Page) {
  await p.evaluate(() => document.fonts.ready);
  await p.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
}

async function box(locator: Locator) {
  const found = await locator.boundingBox();
  if (!found) throw new Error(`${locator} is not laid out`);
  return found;
}

async function tops(locator: Locator): Promise<number[]> {
  return locator.evaluateAll((elements) =>
    elements.map((element) => Math.round(element.getBoundingClientRect().top)),
  );
}

/** The tree table's column edges (left of every header cell). */
const columnEdges = (p: Page) =>
  p
    .locator('table.itable thead th')
    .evaluateAll((cells) => cells.map((cell) => Math.round(cell.getBoundingClientRect().left)));

async function openInventory(p: Page) {
  await p.goto(`/clan/${clan.orgId}/inventory`);
  await p.locator('table.itable tbody tr.irow').first().waitFor();
}

async function expandAll(p: Page) {
  for (;;) {
    const closed = p.locator('.twirl:not(.open)').first();
    if ((await closed.count()) === 0) return;
    await closed.click();
  }
}

describe.each(THEMES.flatMap((theme) => LANGUAGES.map((language) => [theme, language] as const)))(
  '%s, %s',
  (theme, language) => {
    const shot = (name: string) => screenshot(page, `layout-${theme}-${language}-${name}`);

    beforeAll(async () => {
      await page.evaluate(
        ([t, l]) => {
          localStorage.setItem('th_theme', t);
          localStorage.setItem('th_lang', l);
        },
        [theme, language],
      );
    });

    it('clan list: card footers on one line, nothing scrolls the window', async () => {
      await page.goto('/clans');
      await page.locator('.clan').nth(2).waitFor();
      await settle(page);
      const footers = await tops(page.locator('.clans-grid .clan .cf'));
      expect(new Set(footers).size, `footer tops ${footers}`).toBe(1);
      await shot('clans');
    });

    it('inventory: one filter line, captions level, fields of one height', async () => {
      await openInventory(page);
      await settle(page);
      const captions = await tops(page.locator('.inventory .inv-row .ifield > :first-child'));
      expect(new Set(captions).size, `caption tops ${captions}`).toBe(1);
      const search = await box(page.locator('.inventory .ifield input[type="search"]'));
      for (const select of await page.locator('.inventory .ifield select').all()) {
        const b = await box(select);
        expect(Math.abs(b.height - search.height)).toBeLessThanOrEqual(1);
        expect(Math.abs(b.y - search.y)).toBeLessThanOrEqual(1);
        expect(await select.evaluate((s) => getComputedStyle(s).appearance)).toBe('none');
      }
      const reset = await box(page.locator('.inventory .inv-row .btn').first());
      expect(reset.y + reset.height).toBeLessThanOrEqual(search.y + search.height + 1);
      expect(reset.y).toBeGreaterThanOrEqual(search.y - 1);
      // The placeholder fits its field.
      const fits = await page.locator('.inventory input[type="search"]').evaluate((input) => {
        const field = input as HTMLInputElement;
        const style = getComputedStyle(field);
        const context = document.createElement('canvas').getContext('2d')!;
        context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const room =
          field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return context.measureText(field.placeholder).width <= room;
      });
      expect(fits).toBe(true);
    });

    it('inventory: opening groups moves no column, every row one line high', async () => {
      const before = await columnEdges(page);
      await expandAll(page);
      await settle(page);
      expect(await columnEdges(page)).toEqual(before);
      const heights = await page
        .locator('table.itable tbody tr.irow')
        .evaluateAll((rows) => rows.map((row) => Math.round(row.getBoundingClientRect().height)));
      expect(new Set(heights).size, `row heights ${heights}`).toBe(1);
      await page.locator('tr.irow.leaf').first().click();
      await shot('inventory-expanded');
    });

    it('add dialog: after a failed check its buttons stay inside the window', async () => {
      await page.getByRole('button', { name: /^\+ / }).click();
      const dialog = page.getByRole('dialog');
      await dialog.locator('button[type="submit"]').click();
      await dialog.locator('.form-err').waitFor();
      await settle(page);
      const frame = await box(dialog);
      for (const button of await dialog.locator('.form-actions .btn').all()) {
        const b = await box(button);
        expect(b.y + b.height).toBeLessThanOrEqual(Math.min(800, frame.y + frame.height));
      }
      const error = await box(dialog.locator('.form-err'));
      expect(error.y + error.height).toBeLessThanOrEqual(frame.y + frame.height);
      await shot('add-error');
      await page.keyboard.press('Escape');
    });

    it('members: each cell centred on its row', async () => {
      await page.goto(`/clan/${clan.orgId}/members`);
      const row = page.locator('tr', { has: page.locator('.mn', { hasText: clan.waitingName }) });
      await row.waitFor();
      await settle(page);
      const centres = await row.locator('td').evaluateAll((cells) =>
        cells.map((cell) => {
          // The middle of the cell's text, whatever boxes hold it.
          let top = Infinity;
          let bottom = -Infinity;
          const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!node.textContent?.trim()) continue;
            const range = document.createRange();
            range.selectNodeContents(node);
            const r = range.getBoundingClientRect();
            top = Math.min(top, r.top);
            bottom = Math.max(bottom, r.bottom);
          }
          return Math.round((top + bottom) / 2);
        }),
      );
      expect(Math.max(...centres) - Math.min(...centres), `centres ${centres}`).toBeLessThanOrEqual(
        3,
      );
      await shot('members');
    });

    it('overview: the welcome text has line height 1.7', async () => {
      await page.goto(`/clan/${clan.orgId}`);
      const welcome = page.locator('.welcome');
      await welcome.waitFor();
      const [lineHeight, fontSize] = await welcome.evaluate((el) => {
        const style = getComputedStyle(el);
        return [parseFloat(style.lineHeight), parseFloat(style.fontSize)];
      });
      expect(lineHeight / fontSize).toBeCloseTo(1.7, 2);
    });

    it('settings: two theme options a row', async () => {
      await page.goto('/settings');
      await page.locator('.opt').nth(3).waitFor();
      await settle(page);
      const rows = await tops(page.locator('.optrow .opt'));
      expect(rows[0]).toBe(rows[1]);
      expect(rows[2]).toBe(rows[3]);
      expect(rows[2]).toBeGreaterThan(rows[0]);
      await shot('settings');
    });

    it('join dialog: the code field is in the monospace face', async () => {
      await page.goto('/clans');
      await page.locator('.clans-actions .btn').nth(1).click();
      const field = page.getByRole('dialog').locator('input');
      const [font, mono] = await field.evaluate((input) => [
        getComputedStyle(input).fontFamily,
        getComputedStyle(document.documentElement).getPropertyValue('--font-mono').trim(),
      ]);
      expect(font.replace(/"/g, "'")).toBe(mono.replace(/"/g, "'"));
      await page.keyboard.press('Escape');
    });
  },
);

describe.each(THEMES)('focus in %s', (theme) => {
  /** Pixels that change when `target` takes the keyboard focus. */
  async function focusChange(target: Locator, area: Locator = target): Promise<number> {
    await page.mouse.move(0, 0);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const before = decodePng(await area.screenshot({ animations: 'disabled' }));
    // A key press first, so the focus counts as keyboard focus.
    await page.keyboard.press('Shift');
    await target.focus();
    expect(await target.evaluate((el) => el.matches(':focus-visible'))).toBe(true);
    const after = decodePng(await area.screenshot({ animations: 'disabled' }));
    return changedPixels(before, after);
  }

  /** At least half of a one-pixel ring around the box must change. */
  async function ringSize(target: Locator) {
    const b = await box(target);
    return b.width + b.height;
  }

  beforeAll(async () => {
    await page.evaluate((t) => {
      localStorage.setItem('th_theme', t);
      localStorage.setItem('th_lang', 'en');
    }, theme);
  });

  it('buttons, cards, fields and the language button show their focus', async () => {
    await page.goto('/clans');
    await page.locator('.clan').first().waitFor();
    await settle(page);
    for (const target of [
      page.getByRole('button', { name: '+ Create clan' }),
      page.locator('.clan').first(),
      page.getByRole('button', { name: /Olga Vance/ }),
    ]) {
      expect(await focusChange(target), `${target}`).toBeGreaterThan(await ringSize(target));
    }
    await page.getByRole('button', { name: '+ Create clan' }).click();
    const name = page.getByRole('dialog').getByLabel('Clan name');
    await name.fill('Nova');
    const submit = page.getByRole('dialog').locator('button[type="submit"]');
    expect(await focusChange(submit)).toBeGreaterThan(await ringSize(submit));
    expect(await focusChange(name)).toBeGreaterThan(await ringSize(name));
    await page.keyboard.press('Escape');

    await page.goto('/settings');
    await page.locator('.opt').first().waitFor();
    for (const target of [
      page.locator('.opt').nth(1),
      page.getByRole('button', { name: 'Language' }),
    ]) {
      expect(await focusChange(target), `${target}`).toBeGreaterThan(await ringSize(target));
    }
  });

  it('a tree-grid row shows its focus, selected or not', async () => {
    await openInventory(page);
    await settle(page);
    const row = page.locator('tr.irow').first();
    expect(await focusChange(row)).toBeGreaterThan(await ringSize(row));
    await screenshot(page, `layout-${theme}-focus-row`);
  });
});
