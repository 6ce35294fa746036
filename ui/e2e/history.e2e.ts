// Stock history and spreadsheets as a clan meets them in Chromium: changes
// made through the interface (add, edit, a transfer accepted, delete) read
// back on the History page; Export CSV downloads the rows shown; Import CSV
// refuses a bad file with its line and column, then imports a good one.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Material } from '../api';
import {
  newPage,
  screenshot,
  settledShot,
  signIn,
  startService,
  stopService,
  type ServiceClient,
  setUpClan,
} from './harness';

const CLAN = 'Ledger Keepers';
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let olga: ServiceClient;
let orgId = '';
let ore: Material;
let page: Page;

beforeAll(async () => {
  await startService();
  const clan = await setUpClan({ email: 'olga@brask.io', name: 'Olga Vance' }, CLAN, [
    { email: 'mia@brask.io', name: 'Mia Stone' },
  ]);
  olga = clan.owner;
  orgId = clan.orgId;
  const { materials } = await olga.request<{ materials: Material[] }>(
    'GET',
    '/api/v1/catalog/materials',
  );
  const found = materials.find((m) => m.material_type === 'mineria_material' && m.uses_cscu);
  if (!found) throw new Error("the service's catalogue has no ore measured in SCU");
  ore = found;
});
afterAll(stopService);

const cap = (name: string) => name.charAt(0).toUpperCase() + name.slice(1).toLowerCase();

async function openInventory(p: Page) {
  await p.goto(`/clan/${orgId}/inventory`);
  await p.locator('.page-h h1', { hasText: 'Materials' }).waitFor();
  await p.locator('table.itable, .panel .section-pad').first().waitFor();
}

async function expandAll(p: Page) {
  for (;;) {
    const closed = p.locator('.twirl:not(.open)').first();
    if ((await closed.count()) === 0) return;
    await closed.click();
  }
}

async function addThroughDialog(scu: string, quality: string, location: string) {
  await page.getByRole('button', { name: '+ Add' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel(/^Name \(material\)/).fill(ore.name);
  await dialog.getByLabel(/^Quality/).fill(quality);
  await dialog.getByLabel(/^SCU amount/).fill(scu);
  await dialog.getByLabel(/^Location/).fill(location);
  await dialog.getByLabel(/^Owner/).fill(CLAN);
  await dialog.getByRole('button', { name: 'Add' }).click();
  await page.locator('.inv-status', { hasText: 'Item added.' }).waitFor();
}

/** The leaf entry whose amount column reads exactly `amount` (SCU). */
const leafOf = (p: Page, amount: string) =>
  p
    .locator('tr.irow.leaf')
    .filter({ has: p.locator('td.num', { hasText: new RegExp(`^${amount}$`) }) });

const historyRows = (p: Page) =>
  p
    .locator('.history tbody tr')
    .evaluateAll((trs) =>
      trs.map((tr) => Array.from(tr.querySelectorAll('td'), (td) => td.innerText).slice(1)),
    );

describe('the history of a clan', () => {
  it('shows every change made through the interface, newest first', async () => {
    page = await newPage();
    await signIn(page, 'olga@brask.io', 'Olga Vance');
    await openInventory(page);
    await addThroughDialog('10', '500', 'Lorville');
    await addThroughDialog('2', '300', 'Area18');

    // Edit: the Lorville entry's quality 500 → 620.
    await expandAll(page);
    await leafOf(page, '10').dblclick();
    let dialog = page.getByRole('dialog');
    await dialog.getByLabel(/^Quality/).fill('620');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.locator('.inv-status', { hasText: 'Item updated.' }).waitFor();
    // The reload regroups the entry under its new quality.
    await page.locator('tr.irow.g1', { hasText: '620' }).waitFor();

    // Transfer 4 SCU of it to Mia; management accepts what leaves the clan.
    await expandAll(page);
    await leafOf(page, '10').click();
    await page.getByRole('button', { name: 'Transfer' }).click();
    dialog = page.getByRole('dialog');
    await dialog.getByLabel(/^Amount to transfer/).fill('4');
    await dialog.getByLabel('New owner').fill('Mia Stone');
    await dialog.getByRole('button', { name: 'Transfer' }).click();
    await page.locator('.inv-status', { hasText: 'Transfer proposed' }).waitFor();
    await page.getByRole('link', { name: /Transfers/ }).click();
    await page.getByRole('button', { name: 'Accept' }).click();
    await page.locator('tbody tr', { hasText: 'Accepted' }).waitFor();

    // Delete the Area18 entry.
    await openInventory(page);
    await expandAll(page);
    await leafOf(page, '2').click();
    await page.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await page.locator('.inv-status', { hasText: 'Item deleted.' }).waitFor();

    await page.getByRole('link', { name: /History/ }).click();
    await page.locator('.page-h h1', { hasText: 'Stock history' }).waitFor();
    await page.locator('.history tbody tr').first().waitFor();
    const item = cap(ore.name);
    const rows = await historyRows(page);
    expect(rows).toEqual([
      ['Olga Vance', expect.stringMatching(new RegExp(item, 'i')), CLAN, 'deleted 2 SCU', 'Area18'],
      ['Olga Vance', expect.any(String), 'Mia Stone', `received 4 SCU from ${CLAN}`, 'Lorville'],
      ['Olga Vance', expect.any(String), CLAN, 'transferred 4 SCU to Mia Stone', 'Lorville'],
      ['Olga Vance', expect.any(String), CLAN, 'quality 500 → 620', 'Lorville'],
      ['Olga Vance', expect.any(String), CLAN, 'added 2 SCU', 'Area18'],
      ['Olga Vance', expect.any(String), CLAN, 'added 10 SCU', 'Lorville'],
    ]);
    const when = await page.locator('.history tbody tr td:first-child').allInnerTexts();
    expect(when.every((text) => /now|minute/.test(text))).toBe(true);
  });

  it("opens an inventory row's own history, filtered in the address", async () => {
    await openInventory(page);
    await expandAll(page);
    await page.locator('tr.irow.leaf', { hasText: 'Mia Stone' }).click();
    await page.getByRole('button', { name: 'History' }).click();
    // Mia's row: its item, its place, and records where Mia acted or owns the row.
    await page.waitForURL(/\/history\?item=.+&member=.+&location=Lorville$/);
    await expect
      .poll(async () => (await historyRows(page)).map((r) => r[3]))
      .toEqual([`received 4 SCU from ${CLAN}`]);
    await page.reload();
    await expect.poll(async () => (await historyRows(page)).length).toBe(1);
    expect(await page.getByLabel('Location').inputValue()).toBe('Lorville');
  });
});

describe('spreadsheets', () => {
  it('downloads the rows the filters show as the service writes them', async () => {
    await openInventory(page);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    const day = new Date().toISOString().slice(0, 10);
    expect(download.suggestedFilename()).toBe(`Ledger-Keepers-stock-${day}.csv`);
    const bytes = readFileSync(await download.path());
    const fromService = await olga.request<string>('GET', `/api/v1/orgs/${orgId}/stock.csv`);
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const text = bytes.toString('utf8');
    const lines = (csv: string) =>
      csv
        .replace(/^\uFEFF/, '')
        .split('\r\n')
        .sort();
    expect(lines(text)).toEqual(lines(fromService));
    expect(text.split('\r\n')).toHaveLength(4);

    await page.locator('select').nth(2).selectOption('Mia Stone');
    const [filtered] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    const shown = readFileSync(await filtered.path())
      .toString('utf8')
      .split('\r\n');
    expect(shown).toHaveLength(3);
    expect(shown[1]).toContain(',Mia Stone,');
  });

  it('refuses a bad file with its line and column, then imports a good one', async () => {
    await openInventory(page);
    await page.getByRole('button', { name: 'Import CSV' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import CSV' });
    const file = (text: string) => ({
      name: 'stock.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(text, 'utf8'),
    });
    await dialog
      .getByLabel('CSV file')
      .setInputFiles(
        file(
          `item,owner_type,quality,scu,location\r\n${ore.name},org,700,3,Port Tressler\r\n` +
            `${ore.name},org,9999,1,Port Tressler\r\n`,
        ),
      );
    await dialog.getByText(/1 line\(s\) with errors/).waitFor();
    const first = dialog.locator('tbody tr').first();
    expect(await first.locator('td').allInnerTexts()).toEqual([
      '3',
      'quality',
      expect.stringMatching(/^quality /),
    ]);
    expect(await dialog.getByRole('button', { name: 'Import 0 entries' }).isDisabled()).toBe(true);
    await settledShot(page, 'import-dry-run-errors-neon');

    await dialog
      .getByLabel('CSV file')
      .setInputFiles(
        file(
          `\uFEFFitem,owner_type,quality,scu,location\r\n${ore.name},org,700,3,Port Tressler\r\n`,
        ),
      );
    await dialog.getByText('1 entries ready to import.').waitFor();
    await dialog.getByRole('button', { name: 'Import 1 entries' }).click();
    await page.locator('.inv-status', { hasText: '1 entries imported.' }).waitFor();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await expect.poll(() => page.locator('.page-h .meta').innerText()).toBe('// 3');

    await page.goto(`/clan/${orgId}/history?location=Port+Tressler`);
    await expect
      .poll(async () => (await historyRows(page)).map((r) => r[3]))
      .toEqual(['added 3 SCU · CSV import']);
  });
});

describe('looks', () => {
  it.each(THEMES)('the history page and the import dialog in %s', async (theme) => {
    await page.evaluate((key) => localStorage.setItem('th_theme', key), theme);
    await page.goto(`/clan/${orgId}/history`);
    await page.locator('.history tbody tr').first().waitFor();
    await screenshot(page, `history-${theme}`);
    await openInventory(page);
    await page.getByRole('button', { name: 'Import CSV' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('CSV file').setInputFiles({
      name: 'stock.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(
        `item,owner_type,quality,scu,location\r\n${ore.name},org,10,1,Lorville\r\n` +
          `${ore.name},user,10,1,Lorville\r\nNo such ore,org,10,1,Lorville\r\n`,
      ),
    });
    await dialog.locator('tbody tr').first().waitFor();
    await settledShot(page, `import-dialog-${theme}`);
    await page.keyboard.press('Escape');
  });
});
