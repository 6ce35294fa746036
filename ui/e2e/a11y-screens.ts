// Every screen the accessibility check visits, one entry each: where it lives
// and what to open on it. A new page adds its screens here with one line each.
import type { Page } from 'playwright-core';
import type { SampleClan } from './sample-clan';

export interface Screen {
  name: string;
  /** The address to open, for the sample clan. */
  path: (clan: SampleClan) => string;
  /** Waits until the screen is there and opens what it shows (a dialog, a list). */
  ready: (page: Page, clan: SampleClan) => Promise<void>;
  /** Shown without signing in. */
  signedOut?: boolean;
}

const clanPage = (section: string) => (clan: SampleClan) =>
  `/clan/${clan.orgId}${section ? `/${section}` : ''}`;
const shows = (selector: string) => async (page: Page) => {
  await page.locator(selector).first().waitFor();
};
const press = (page: Page, name: string | RegExp) =>
  page.getByRole('button', { name, exact: typeof name === 'string' }).click();
const dialogShown = (page: Page) => page.getByRole('dialog').waitFor();

async function inventoryOpen(page: Page) {
  await page.locator('table.itable tr.irow').first().waitFor();
  for (;;) {
    const closed = page.locator('.twirl:not(.open)').first();
    if ((await closed.count()) === 0) break;
    await closed.click();
  }
  await page.locator('tr.irow.leaf').first().click();
}

/** Opens a page's own form by its header button and searches until results show. */
async function searchInPageForm(page: Page, opener: RegExp, field: string, text: string) {
  await page.locator('.list-table tbody tr').first().waitFor();
  await press(page, opener);
  await page.getByRole('textbox', { name: field }).fill(text);
  await page.locator('.cat-result').first().waitFor();
}

async function withInventoryDialog(page: Page, button: string | RegExp) {
  await inventoryOpen(page);
  await press(page, button);
  await dialogShown(page);
}

/** The matrix with the sample clan's ticks in it. */
async function blueprintsShown(page: Page) {
  await page.locator('table.btable input[type="checkbox"]:checked').first().waitFor();
}

export const SCREENS: Screen[] = [
  { name: 'sign-in', path: () => '/login', ready: shows('.btn-google'), signedOut: true },
  { name: 'clan list', path: () => '/clans', ready: shows('.clan') },
  {
    name: 'profile menu',
    path: () => '/clans',
    ready: async (page) => {
      await page.locator('.profile-btn').click();
      await page.getByRole('menu').waitFor();
    },
  },
  {
    name: 'create clan dialog',
    path: () => '/clans',
    ready: async (page) => {
      await press(page, /Create clan/);
      await dialogShown(page);
    },
  },
  {
    name: 'join dialog, code refused',
    path: () => '/clans',
    ready: async (page) => {
      await press(page, 'Join');
      await page.getByRole('dialog').getByRole('textbox').fill('NOPE99');
      await page.getByRole('dialog').locator('button[type="submit"]').click();
      await page.getByRole('dialog').locator('.form-err').waitFor();
    },
  },
  { name: 'settings', path: () => '/settings', ready: shows('.opt') },
  {
    name: 'settings, language list open',
    path: () => '/settings',
    ready: async (page) => {
      await press(page, 'Language');
      await page.getByRole('listbox').waitFor();
    },
  },
  { name: 'overview', path: clanPage(''), ready: shows('.stat .v.cy:not(:text("—"))') },
  { name: 'members', path: clanPage('members'), ready: shows('.member-table .mn') },
  {
    name: 'members, role editor',
    path: clanPage('members'),
    ready: async (page) => {
      await page.getByRole('button', { name: 'Edit roles' }).first().click();
      await page.locator('.role-chip').first().waitFor();
    },
  },
  { name: 'join requests', path: clanPage('join-requests'), ready: shows('.member-table .mn') },
  { name: 'inventory', path: clanPage('inventory'), ready: shows('table.itable tr.irow') },
  { name: 'inventory, opened and selected', path: clanPage('inventory'), ready: inventoryOpen },
  {
    name: 'add dialog, failed check',
    path: clanPage('inventory'),
    ready: async (page) => {
      await withInventoryDialog(page, /^\+ Add$/);
      await page.getByRole('dialog').locator('button[type="submit"]').click();
      await page.getByRole('dialog').locator('.form-err').waitFor();
    },
  },
  {
    name: 'edit dialog',
    path: clanPage('inventory'),
    ready: (page) => withInventoryDialog(page, 'Edit'),
  },
  {
    name: 'transfer dialog',
    path: clanPage('inventory'),
    ready: (page) => withInventoryDialog(page, 'Transfer'),
  },
  {
    name: 'delete dialog',
    path: clanPage('inventory'),
    ready: (page) => withInventoryDialog(page, 'Delete'),
  },
  {
    name: 'import dialog',
    path: clanPage('inventory'),
    ready: (page) => withInventoryDialog(page, 'Import CSV'),
  },
  { name: 'history', path: clanPage('history'), ready: shows('.history .list-panel') },
  { name: 'blueprints', path: clanPage('blueprints'), ready: blueprintsShown },
  {
    name: 'blueprints, nothing matches',
    path: clanPage('blueprints'),
    ready: async (page) => {
      await blueprintsShown(page);
      await page.getByRole('searchbox').fill('no such blueprint');
      await page.getByText('No recipes to show.').waitFor();
    },
  },
  {
    name: 'blueprint recipe dialog',
    path: clanPage('blueprints'),
    ready: async (page) => {
      await blueprintsShown(page);
      await page.locator('td.bp-name').first().click();
      await page.getByRole('dialog').locator('table.res-table tbody tr').first().waitFor();
    },
  },
  { name: 'crafting', path: clanPage('crafting'), ready: shows('.list-table tbody tr') },
  {
    name: 'crafting, queue form with results',
    path: clanPage('crafting'),
    ready: (page) => searchInPageForm(page, /Queue craft/, 'Recipe', 'er'),
  },
  {
    name: 'crafting, queue form with a recipe picked, refused',
    path: clanPage('crafting'),
    ready: async (page) => {
      await searchInPageForm(page, /Queue craft/, 'Recipe', 'plat');
      await page.locator('.cat-result').first().click();
      await page.locator('.role-chip').first().waitFor();
      // More than the service queues at once: its refusal shows in the form.
      await page.getByRole('spinbutton', { name: 'Qty' }).fill('1000000');
      await press(page, 'Queue craft');
      await page.locator('.page-form .form-err').waitFor();
    },
  },
  { name: 'requests', path: clanPage('requests'), ready: shows('.content .page-h') },
  { name: 'transfers', path: clanPage('transfers'), ready: shows('.list-table tbody tr') },
  {
    name: 'transfers, proposal form with results',
    path: clanPage('transfers'),
    ready: (page) => searchInPageForm(page, /Propose transfer/, 'Item', 'co'),
  },
  {
    name: 'transfers, proposal to a member without one chosen',
    path: clanPage('transfers'),
    ready: async (page, clan) => {
      await searchInPageForm(page, /Propose transfer/, 'Item', clan.ore.name);
      await page.locator('.cat-result').first().click();
      await press(page, 'Member');
      await page.getByRole('combobox', { name: 'Member' }).waitFor();
      await press(page, 'Propose transfer');
      await page.locator('.page-form .form-err').waitFor();
    },
  },
  { name: 'roles', path: clanPage('roles'), ready: shows('.content .page-h') },
  { name: 'not found', path: () => '/no/such/page', ready: shows('.not-found') },
];
