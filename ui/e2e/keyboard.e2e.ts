// The whole road without a mouse: Tab, Shift+Tab, the arrow keys, Enter,
// Space and typing only. A founder creates a clan, a second user joins with
// the code, the founder approves, adds stock, and selects, edits, transfers
// and deletes it in the inventory's tree grid. No pointer event may happen.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Material } from '../api';
import { apiAs, newPage, screenshot, startService, stopService, storeToken } from './harness';

let founder: Page;
let joiner: Page;
let ore: Material;
let code = '';

/** Counts pointer presses in the page, so the test can prove it used none. */
async function watchPointer(page: Page) {
  await page.addInitScript(() => {
    const w = window as unknown as { pointerPresses: number };
    w.pointerPresses = 0;
    for (const type of ['pointerdown', 'mousedown', 'touchstart']) {
      window.addEventListener(type, () => (w.pointerPresses += 1), true);
    }
  });
}
const pointerPresses = (page: Page) =>
  page.evaluate(() => (window as unknown as { pointerPresses: number }).pointerPresses);

/** What has the focus: its tag and its name (label, aria-label or text). */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return '';
    const label = (el as HTMLInputElement).labels?.[0]?.textContent;
    const name = el.getAttribute('aria-label') ?? label ?? el.innerText ?? '';
    return `${el.tagName.toLowerCase()} ${name.trim().replace(/\s+/g, ' ')}`;
  });

/** Presses Tab (or Shift+Tab) until the focused element's text matches; fails after `limit` presses. */
async function tabTo(page: Page, wanted: RegExp, { back = false, limit = 40 } = {}) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    if (wanted.test(await focused(page))) return;
  }
  throw new Error(`Tab never reached ${wanted}; last focus: ${await focused(page)}`);
}

beforeAll(async () => {
  await startService();
  const owner = await apiAs('kara@brask.io', 'Kara Holt');
  const member = await apiAs('tom@brask.io', 'Tom Reyes');
  const { materials } = await owner.request<{ materials: Material[] }>(
    'GET',
    '/api/v1/catalog/materials',
  );
  const found = materials.find((m) => m.material_type === 'mineria_material' && m.uses_cscu);
  if (!found) throw new Error("the service's catalogue has no ore that uses cSCU");
  ore = found;
  founder = await newPage();
  joiner = await newPage();
  for (const [page, client] of [
    [founder, owner],
    [joiner, member],
  ] as const) {
    await watchPointer(page);
    await storeToken(page, client.token);
  }
});
afterAll(async () => {
  await founder?.context().close();
  await joiner?.context().close();
  await stopService();
});

describe('keyboard only', () => {
  it('the founder creates a clan and enters it', async () => {
    await founder.goto('/clans');
    await founder.getByText("You're not in any clan yet.", { exact: false }).waitFor();
    await tabTo(founder, /^button \+ Create clan$/i);
    await founder.keyboard.press('Enter');
    await founder.getByRole('dialog').waitFor();
    expect(await focused(founder)).toMatch(/^input/);
    await founder.keyboard.type('Keyboard Corps');
    await founder.keyboard.press('Enter');
    const codeBox = founder.getByRole('dialog').locator('.code-val');
    await codeBox.waitFor();
    code = await codeBox.innerText();
    await tabTo(founder, /^button ENTER →$/i);
    await founder.keyboard.press('Enter');
    await founder.waitForURL(/\/clan\/[^/]+$/);
    await founder.locator('.brand .sub', { hasText: 'Keyboard Corps' }).waitFor();
  });

  it('a second user asks to join with the code', async () => {
    await joiner.goto('/clans');
    await joiner.getByText("You're not in any clan yet.", { exact: false }).waitFor();
    await tabTo(joiner, /^button Join$/i);
    await joiner.keyboard.press('Enter');
    await joiner.getByRole('dialog').waitFor();
    await joiner.keyboard.type(code);
    await joiner.keyboard.press('Enter');
    await joiner.getByText('Request sent — pending approval.').waitFor();
    await tabTo(joiner, /^button Back$/i);
    await joiner.keyboard.press('Enter');
    expect(await joiner.getByRole('dialog').count()).toBe(0);
    // The dialog hands the focus back to the button that opened it.
    expect(await focused(joiner)).toMatch(/^button Join$/i);
    await joiner.locator('.clan', { hasText: 'WAITING' }).waitFor();
  });

  it('the founder approves the request from the sidebar', async () => {
    await tabTo(founder, /^a .*Join requests$/);
    await founder.keyboard.press('Enter');
    await founder.waitForURL(/\/join-requests$/);
    await founder.locator('.mn', { hasText: 'Tom Reyes' }).waitFor();
    await tabTo(founder, /^button Approve$/i);
    await founder.keyboard.press('Enter');
    await founder.getByText('No pending requests.').waitFor();
  });

  it('adds stock through the add dialog', async () => {
    await tabTo(founder, /^a .*Inventory$/, { back: true });
    await founder.keyboard.press('Enter');
    await founder.getByText('No items to show.').waitFor();
    await tabTo(founder, /^button \+ Add$/i);
    for (const [where, text] of [
      ['Lorville', '12.5'],
      ['Area18', '3'],
    ]) {
      await founder.keyboard.press('Enter');
      await founder.getByRole('dialog').waitFor();
      // The name field takes the focus; the others follow in order.
      expect(await focused(founder)).toMatch(/^input Name \(material\)/);
      await founder.keyboard.type(ore.name);
      await tabTo(founder, /^input Quality/);
      await founder.keyboard.type('640');
      await tabTo(founder, /^input SCU amount/);
      await founder.keyboard.type(text);
      await tabTo(founder, /^input Location/);
      await founder.keyboard.type(where);
      await tabTo(founder, /^input Owner/);
      await founder.keyboard.type('Keyboard Corps');
      await founder.keyboard.press('Enter');
      await expect.poll(() => founder.getByRole('dialog').count()).toBe(0);
      expect(await founder.locator('.inv-status').innerText()).toBe('Item added.');
      expect(await focused(founder)).toMatch(/^button \+ Add$/i);
    }
  });

  it('selects, edits, transfers and deletes an entry in the tree grid', async () => {
    await tabTo(founder, /^tr /);
    // Open the item, its quality and its first location, and step onto the entry.
    await founder.keyboard.press('ArrowRight');
    await founder.keyboard.press('ArrowRight');
    await founder.keyboard.press('ArrowRight');
    await founder.keyboard.press('ArrowRight');
    await founder.keyboard.press('ArrowRight');
    await founder.keyboard.press('ArrowRight');
    await founder.keyboard.press('ArrowRight');
    const entry = founder.locator('tr.irow.leaf.selected');
    await entry.waitFor();
    expect(await founder.evaluate(() => document.activeElement?.classList.contains('leaf'))).toBe(
      true,
    );
    expect(await entry.innerText()).toContain('3');
    await screenshot(founder, 'keyboard-tree-focused');

    // Enter opens the edit dialog, as a double click would.
    await founder.keyboard.press('Enter');
    const dialog = founder.getByRole('dialog');
    await dialog.getByText('Edit item').waitFor();
    await tabTo(founder, /^input Quality/);
    await founder.keyboard.press('Control+A');
    await founder.keyboard.type('700');
    await founder.keyboard.press('Enter');
    await founder.locator('.inv-status', { hasText: 'Item updated.' }).waitFor();
    await expect.poll(() => dialog.count()).toBe(0);

    // Back to the row: the tree grid is one tab stop and remembers its row.
    await tabTo(founder, /^button Transfer$/i, { back: true });
    await founder.keyboard.press('Enter');
    await dialog.getByText(/^Amount to transfer/).waitFor();
    await founder.keyboard.type('2');
    await tabTo(founder, /^input New owner/);
    await founder.keyboard.type('Tom Reyes');
    await founder.keyboard.press('Enter');
    await founder
      .locator('.inv-status', {
        hasText: 'Transfer proposed — pending acceptance (see Transfers).',
      })
      .waitFor();

    await tabTo(founder, /^button Delete$/i);
    await founder.keyboard.press('Enter');
    await dialog.getByText(/^Delete the .* entry\?$/).waitFor();
    await tabTo(founder, /^button Delete$/i);
    await founder.keyboard.press('Enter');
    await founder.locator('.inv-status', { hasText: 'Item deleted.' }).waitFor();
    await expect.poll(() => founder.locator('.page-h .meta').innerText()).toBe('// 1');
  });

  it('used no pointer at all', async () => {
    expect(await pointerPresses(founder)).toBe(0);
    expect(await pointerPresses(joiner)).toBe(0);
  });
});
