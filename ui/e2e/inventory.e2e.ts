// The inventory as clan members meet it in a browser: the grouped tree with
// its filters, then adding, merging, editing, offering and deleting stock.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Material, Member } from '../api';
import {
  apiAs,
  newPage,
  screenshot,
  settledShot,
  signIn,
  startService,
  stopService,
  type ServiceClient,
} from './harness';

const CLAN = 'Red Hollow Traders';

let olga: ServiceClient;
let orgId = '';
let ore: Material;
let gem: Material;
let miaId = '';

beforeAll(async () => {
  await startService();
  olga = await apiAs('olga@brask.io', 'Olga Vance');
  const mia = await apiAs('mia@brask.io', 'Mia Stone');
  const clan = await olga.request<{ id: string; join_code: string }>('POST', '/api/v1/orgs', {
    name: CLAN,
  });
  orgId = clan.id;
  await mia.request('POST', '/api/v1/orgs/join', { code: clan.join_code });
  const { members } = await olga.request<{ members: Member[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/members`,
  );
  miaId = members.find((m) => m.email === 'mia@brask.io')?.membership_id ?? '';
  await olga.request('POST', `/api/v1/orgs/${orgId}/members/${miaId}/approve`);
  await olga.request('PUT', `/api/v1/orgs/${orgId}/members/${miaId}/roles`, {
    roleKeys: ['crafter'],
  });

  const { materials } = await olga.request<{ materials: Material[] }>(
    'GET',
    '/api/v1/catalog/materials',
  );
  const found = (test: (m: Material) => boolean, what: string) => {
    const material = materials.find(test);
    if (!material) throw new Error(`the service's catalogue has no ${what}`);
    return material;
  };
  ore = found((m) => m.material_type === 'mineria_material' && m.uses_cscu !== false, 'ore');
  gem = found((m) => m.material_type === 'mineria_gema', 'gem');

  const add = (body: object) => olga.request('POST', `/api/v1/orgs/${orgId}/stock`, body);
  await add({
    catalogItemId: ore.id,
    ownerType: 'org',
    quantity: 0,
    scu: 12.5,
    cscu: 1250,
    quality: 500,
    locationName: 'Area18',
  });
  await add({
    catalogItemId: ore.id,
    ownerType: 'org',
    quantity: 0,
    scu: 3,
    cscu: 300,
    quality: 750,
    locationName: 'Lorville',
  });
  await add({
    catalogItemId: ore.id,
    ownerType: 'user',
    ownerMembershipId: miaId,
    quantity: 0,
    scu: 1,
    cscu: 100,
    quality: 750,
    locationName: 'Area18',
  });
});
afterAll(stopService);

const cap = (name: string) => name.charAt(0).toUpperCase() + name.slice(1).toLowerCase();
const status = (page: Page) => page.locator('.inv-status').innerText();
const groupRow = (page: Page, level: number, text: string) =>
  page.locator(`tr.irow.g${level}`, { hasText: text });

/** Opens every closed group of the table, one disclosure mark at a time. */
async function expandAll(page: Page) {
  for (;;) {
    const closed = page.locator('.twirl:not(.open)').first();
    if ((await closed.count()) === 0) return;
    await closed.click();
  }
}

async function openInventory(page: Page) {
  await page.goto(`/clan/${orgId}/inventory`);
  await page.locator('.page-h h1', { hasText: 'Materials' }).waitFor();
  await page.locator('table.itable').waitFor();
}

describe('the inventory of a clan', () => {
  let page: Page;

  it('shows the stock as a tree with totals, filters and selection', async () => {
    page = await newPage();
    await signIn(page, 'olga@brask.io', 'Olga Vance');
    await openInventory(page);
    expect(await page.locator('.page-h .meta').innerText()).toBe('// 3');
    expect(await status(page)).toBe('3 of 3 item(s) · 1 group(s).');
    const top = groupRow(page, 0, cap(ore.name));
    expect(await top.locator('td.num').allInnerTexts()).toEqual(['(2)', '', '16.5', '1650']);
    expect(await top.locator('.qchip').count()).toBe(0);
    expect(await top.locator('.pill.material').innerText()).toMatch(/material/i);

    await top.locator('.twirl').click();
    expect(await page.locator('tr.irow.g1').count()).toBe(2);
    expect(await page.locator('tr.irow.g1 .qchip').allInnerTexts()).toEqual(['500', '750']);
    await expandAll(page);
    await page.locator('tr.irow.leaf', { hasText: 'Mia Stone' }).click();
    await expect.poll(() => page.locator('tr.irow.selected').count()).toBe(1);
    await screenshot(page, 'inventory-tree-neon');

    await page.getByPlaceholder('material name…').fill('zzz');
    await page.getByText('No items to show.').waitFor();
    await page.getByRole('button', { name: 'Reset filters' }).click();
    await page.locator('tr.irow.leaf').first().waitFor();
    await page.locator('select').nth(1).selectOption('Lorville');
    expect(await status(page)).toBe('1 of 3 item(s) · 1 group(s).');
    await page.getByRole('button', { name: 'Reset filters' }).click();
  });

  it('adds a gem, and a second add merges into the same entry', async () => {
    for (const expected of ['Item added.', 'Amounts added to the existing entry.']) {
      await page.getByRole('button', { name: '+ Add' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel(/^Name \(material\)/).fill(gem.name.toUpperCase());
      expect(await dialog.getByLabel('Type (auto)').inputValue()).toBe('Gema');
      await dialog.getByLabel(/^Quality/).fill('640');
      await dialog.getByLabel(/^Quantity/).fill('3');
      await dialog.getByLabel(/^Location/).fill('Area18');
      await dialog.getByLabel(/^Owner/).fill(CLAN.toLowerCase());
      if (expected === 'Item added.') await settledShot(page, 'inventory-add-gem-neon');
      await dialog.getByRole('button', { name: 'Add' }).click();
      await page.locator('.inv-status', { hasText: expected }).waitFor();
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    }
    await expect.poll(() => page.locator('.page-h .meta').innerText()).toBe('// 4');
    // The merge reload replaces the table once it arrives.
    await expect
      .poll(() => groupRow(page, 0, cap(gem.name)).locator('td.num').nth(1).innerText())
      .toBe('6');
  });

  it('remembers the location and owner of the last add when asked', async () => {
    await page.getByRole('button', { name: '+ Add' }).click();
    let dialog = page.getByRole('dialog');
    await dialog.getByLabel(/^Name \(material\)/).fill(ore.name);
    await dialog.getByLabel(/^Quality/).fill('900');
    await dialog.getByLabel(/^SCU amount/).fill('2');
    expect(await dialog.getByLabel(/^cSCU amount/).inputValue()).toBe('200');
    await dialog.getByLabel(/^Location/).fill('  My Hangar ');
    await dialog.getByLabel(/^Owner/).fill('Mia Stone');
    await dialog.getByRole('checkbox').check();
    await dialog.getByRole('button', { name: 'Add' }).click();
    await page.locator('.inv-status', { hasText: 'Item added.' }).waitFor();

    await page.getByRole('button', { name: '+ Add' }).click();
    dialog = page.getByRole('dialog');
    expect(await dialog.getByLabel(/^Location/).inputValue()).toBe('My Hangar');
    expect(await dialog.getByLabel(/^Owner/).inputValue()).toBe('Mia Stone');
    expect(await dialog.getByRole('checkbox').isChecked()).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    // A custom location the clan now knows is offered in the location filter.
    expect(await page.locator('select').nth(1).locator('option').allInnerTexts()).toContain(
      'My Hangar',
    );
  });

  it('edits an entry by double click', async () => {
    await expandAll(page);
    // In pre-order the first of Mia's entries is the 750 one at Area18 (1 SCU).
    await page.locator('tr.irow.leaf', { hasText: 'Mia Stone' }).first().dblclick();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Edit item').waitFor();
    await dialog.getByLabel(/^cSCU amount/).fill('150');
    expect(await dialog.getByLabel(/^SCU amount/).inputValue()).toBe('1.5');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.locator('.inv-status', { hasText: 'Item updated.' }).waitFor();
    await expect
      .poll(() => groupRow(page, 0, cap(ore.name)).locator('td.num').nth(2).innerText())
      .toBe('19');
  });

  it("tells a manager at once that a member's entry cannot be offered", async () => {
    await expandAll(page);
    await page.locator('tr.irow.leaf', { hasText: 'Mia Stone' }).first().click();
    await page.getByRole('button', { name: 'Transfer' }).click();
    const dialog = page.getByRole('dialog');
    await dialog
      .getByRole('alert')
      .filter({ hasText: 'Only the owner (or management) can propose transfers of that entry.' })
      .waitFor();
    expect(await dialog.getByRole('button', { name: 'Transfer' }).isDisabled()).toBe(true);
    await settledShot(page, 'inventory-transfer-not-own-neon');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
  });

  it('proposes a transfer of 12.5 SCU after refusing too much', async () => {
    await expandAll(page);
    await page.locator('tr.irow.leaf', { hasText: '12.5' }).click();
    await page.getByRole('button', { name: 'Transfer' }).click();
    const dialog = page.getByRole('dialog');
    expect(await dialog.locator('.t-origen').innerText()).toContain('Available:  12.5 SCU');
    await settledShot(page, 'inventory-transfer-neon');
    await dialog.getByLabel(/^Amount to transfer/).fill('12.51');
    await dialog.getByRole('button', { name: 'Transfer' }).click();
    await dialog.getByText("⚠ You can't transfer more than 12.5 SCU.").waitFor();
    await dialog.getByLabel(/^Amount to transfer/).fill('12.5');
    await dialog.getByLabel('New owner').fill('Mia Stone');
    await dialog.getByRole('button', { name: 'Transfer' }).click();
    await page
      .locator('.inv-status', {
        hasText: 'Transfer proposed — pending acceptance (see Transfers).',
      })
      .waitFor();
    const { transfers } = await olga.request<{ transfers: { status: string; scu?: number }[] }>(
      'GET',
      `/api/v1/orgs/${orgId}/transfers`,
    );
    expect(transfers.map((t) => [t.status, Number(t.scu)])).toEqual([['proposed', 12.5]]);
  });

  it('refuses a fractional gem transfer', async () => {
    await expandAll(page);
    await page
      .locator('tr.irow.leaf')
      .filter({ has: page.locator('td.num', { hasText: /^6$/ }) })
      .click();
    await page.getByRole('button', { name: 'Transfer' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel(/^Amount to transfer \(units, max 6\)/).fill('2.5');
    await dialog.getByRole('button', { name: 'Transfer' }).click();
    await dialog.getByText('⚠ Gem amounts must be integers.').waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  });

  it('deletes the selected entry after confirmation', async () => {
    await page.getByRole('button', { name: 'Delete' }).click();
    const dialog = page.getByRole('dialog');
    expect(await dialog.innerText()).toContain(`Delete the ${cap(gem.name)} entry?`);
    await settledShot(page, 'inventory-delete-neon');
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await page.locator('.inv-status', { hasText: 'Item deleted.' }).waitFor();
    await expect.poll(() => groupRow(page, 0, cap(gem.name)).count()).toBe(0);
    expect(await page.locator('.page-h .meta').innerText()).toBe('// 4');
  });

  it('looks right in the other themes', async () => {
    for (const theme of ['atlas', 'bunker']) {
      await page.evaluate((t) => localStorage.setItem('th_theme', t), theme);
      await openInventory(page);
      await groupRow(page, 0, cap(ore.name)).locator('.twirl').click();
      await page.locator('tr.irow.g1').first().click();
      await screenshot(page, `inventory-tree-${theme}`);
      await page.getByRole('button', { name: '+ Add' }).click();
      await settledShot(page, `inventory-add-${theme}`);
      await page.keyboard.press('Escape');
      await expandAll(page);
      await page.locator('tr.irow.leaf').first().click();
      for (const action of ['Transfer', 'Delete']) {
        await page.getByRole('button', { name: action }).click();
        await page.getByRole('dialog').waitFor();
        await settledShot(page, `inventory-${action.toLowerCase()}-${theme}`);
        await page.keyboard.press('Escape');
        await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
      }
    }
  });

  it('a member without a stock role sees no action row', async () => {
    const mia = await newPage();
    await signIn(mia, 'mia@brask.io', 'Mia Stone');
    await openInventory(mia);
    expect(await mia.locator('.page-h .meta').innerText()).toBe('// 4');
    expect(await mia.getByRole('button', { name: 'Reset filters' }).count()).toBe(1);
    expect(await mia.getByRole('button', { name: '+ Add' }).count()).toBe(0);
    await expandAll(mia);
    await mia.locator('tr.irow.leaf').first().dblclick();
    expect(await mia.getByRole('dialog').count()).toBe(0);
  });
});
