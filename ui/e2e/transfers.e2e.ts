// Transfers as clan members meet them in a browser: a member offers goods to
// the clan and Treasury accepts, moving the stock the inventory then shows;
// a proposal is rejected; a member without a role is refused what the service
// does not allow; a member accepts what another member sends them.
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
  pageAs,
  setUpClan,
} from './harness';
import {
  focusedName,
  focusedText,
  focusPageTitle,
  openFormByKeyboard,
  pickByKeyboard,
} from './keyboard-walk';

const CLAN = 'Dust Runners';
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let olga: ServiceClient;
let orgId = '';
let ids: Record<string, string> = {};

beforeAll(async () => {
  await startService();
  const clan = await setUpClan({ email: 'olga@brask.io', name: 'Olga Vance' }, CLAN, [
    { email: 'tess@brask.io', name: 'Tess Quill', roles: ['tesoro'] },
    { email: 'mia@brask.io', name: 'Mia Stone' },
    { email: 'nora@brask.io', name: 'Nora Vale' },
    // A join request that stays pending: the member choice lists it all the same.
    { email: 'pat@brask.io', name: 'Pat Lowe', pending: true },
  ]);
  olga = clan.owner;
  orgId = clan.orgId;
  ids = clan.ids;

  // Mia holds 5 SCU of copper of quality 500.
  const { materials } = await olga.request<{ materials: Material[] }>(
    'GET',
    '/api/v1/catalog/materials',
  );
  const copper = materials.find((m) => m.name.toLowerCase() === 'copper');
  if (!copper) throw new Error("the service's catalogue has no copper");
  await olga.request('POST', `/api/v1/orgs/${orgId}/stock`, {
    catalogItemId: copper.id,
    ownerType: 'user',
    ownerMembershipId: ids['mia@brask.io'],
    quantity: 0,
    scu: 5,
    cscu: 500,
    quality: 500,
    locationName: 'Lorville',
  });
});
afterAll(stopService);

async function openTransfers(page: Page) {
  await page.goto(`/clan/${orgId}/transfers`);
  await page.locator('.page-h h1', { hasText: 'Transfers' }).waitFor();
  await page.locator('table, .section-pad').first().waitFor();
}

const rows = (page: Page) => page.locator('tbody tr');
const cellTexts = (page: Page) =>
  rows(page).evaluateAll((trs) =>
    trs.map((tr) => Array.from(tr.querySelectorAll('td'), (td) => td.innerText).slice(0, 6)),
  );
const statusOf = (page: Page, index: number) =>
  rows(page).nth(index).locator('td').nth(5).innerText();

/** Opens the form and picks copper from the catalogue search. */
async function pickCopper(page: Page) {
  await page.getByRole('button', { name: '+ Propose transfer' }).click();
  const search = page.getByRole('textbox', { name: 'Item' });
  await search.pressSequentially('copper', { delay: 30 });
  await page.getByRole('button', { name: /^Copper mineria_material$/ }).click();
  await page.locator('.picked strong', { hasText: 'Copper' }).waitFor();
}

/** The SCU total of copper held by one owner, as the inventory page shows it. */
async function copperHeldBy(page: Page, owner: string): Promise<string> {
  await page.goto(`/clan/${orgId}/inventory`);
  await page.locator('table.itable, .section-pad').first().waitFor();
  const ownerFilter = page
    .locator('label.ifield')
    .filter({ has: page.locator('span', { hasText: /^Owner$/ }) })
    .locator('select');
  await ownerFilter.selectOption(owner);
  const group = page.locator('tr.irow.g0', { hasText: 'Copper' });
  if ((await group.count()) === 0) return '0';
  return group.locator('td.num').nth(2).innerText();
}

describe('the transfers of a clan', () => {
  let mia: Page;
  let tess: Page;

  it('a member without a role proposes 3 SCU of copper they hold to the clan', async () => {
    mia = await newPage();
    await signIn(mia, 'mia@brask.io', 'Mia Stone');
    await openTransfers(mia);
    await mia.getByText('No transfers yet. Propose a transport.').waitFor();
    await pickCopper(mia);
    await settledShot(mia, 'transfers-form-picked-neon');
    expect(await mia.getByRole('button', { name: 'Me', pressed: true }).count()).toBe(1);
    await mia.getByRole('spinbutton', { name: 'SCU' }).fill('3');
    await mia.getByRole('spinbutton', { name: 'Quality' }).fill('500');
    await mia.getByRole('textbox', { name: 'Dest. location' }).fill('Area18');
    await mia.getByRole('button', { name: 'Propose transfer', exact: true }).click();
    await rows(mia).first().waitFor();
    expect(await mia.locator('.page-form').count()).toBe(0);
    expect(await cellTexts(mia)).toEqual([
      ['Copper', 'mia@brask.io', `${CLAN} · Area18`, '—', '3', 'PROPOSED'],
    ]);
  });

  it('offers Accept and Reject to that member, but the service refuses her accept', async () => {
    const actions = rows(mia).first().getByRole('button');
    expect(await actions.allInnerTexts()).toEqual(['ACCEPT', 'REJECT']);
    await mia.getByRole('button', { name: 'Accept' }).click();
    // A refusal changes nothing: no message, no reload, the row stays proposed.
    await mia.waitForTimeout(300);
    expect(await statusOf(mia, 0)).toBe('PROPOSED');
    expect(await mia.getByRole('alert').count()).toBe(0);
    const { transfers } = await olga.request<{ transfers: { status: string }[] }>(
      'GET',
      `/api/v1/orgs/${orgId}/transfers`,
    );
    expect(transfers.map((t) => t.status)).toEqual(['proposed']);
  });

  it('Treasury accepts it and the inventory shows the moved stock', async () => {
    tess = await pageAs('tess@brask.io');
    await openTransfers(tess);
    await tess.getByRole('button', { name: 'Accept' }).click();
    await expect.poll(() => statusOf(tess, 0)).toBe('ACCEPTED');
    expect(await rows(tess).first().getByRole('button').count()).toBe(0);
    expect(await copperHeldBy(tess, CLAN)).toBe('3');
    expect(await copperHeldBy(tess, 'Mia Stone')).toBe('2');
  });

  it('an accept the stock cannot cover changes nothing; Treasury then rejects it', async () => {
    await openTransfers(mia);
    await pickCopper(mia);
    await mia.getByRole('spinbutton', { name: 'SCU' }).fill('50');
    await mia.getByRole('spinbutton', { name: 'Quality' }).fill('500');
    await mia.getByRole('button', { name: 'Propose transfer', exact: true }).click();
    await expect.poll(() => rows(mia).count()).toBe(2);

    await openTransfers(tess);
    const proposed = rows(tess).filter({ hasText: 'PROPOSED' });
    await proposed.getByRole('button', { name: 'Accept' }).click();
    await tess.waitForTimeout(300);
    expect(await statusOf(tess, 0)).toBe('PROPOSED');
    const { transfers } = await olga.request<{ transfers: { status: string }[] }>(
      'GET',
      `/api/v1/orgs/${orgId}/transfers`,
    );
    expect(transfers.map((t) => t.status)).toEqual(['proposed', 'accepted']);
    expect(await copperHeldBy(tess, 'Mia Stone')).toBe('2');
    expect(await copperHeldBy(tess, CLAN)).toBe('3');

    await openTransfers(tess);
    await proposed.getByRole('button', { name: 'Reject' }).click();
    await expect.poll(() => statusOf(tess, 0)).toBe('REJECTED');
    expect(await copperHeldBy(tess, 'Mia Stone')).toBe('2');
  });

  it('a member proposes to another member, who accepts', async () => {
    await openTransfers(mia);
    await pickCopper(mia);
    await mia.getByRole('button', { name: 'Member', exact: true }).click();
    const choice = mia.getByRole('combobox', { name: 'Member' });
    expect(await choice.locator('option').allInnerTexts()).toEqual([
      '—',
      'olga@brask.io',
      'tess@brask.io',
      'mia@brask.io',
      'nora@brask.io',
      'pat@brask.io',
    ]);
    await mia.getByRole('spinbutton', { name: 'SCU' }).fill('1.5');
    await mia.getByRole('spinbutton', { name: 'Quality' }).fill('500');
    await mia.getByRole('button', { name: 'Propose transfer', exact: true }).click();
    await mia
      .getByRole('alert')
      .filter({ hasText: /^to_member_required$/ })
      .waitFor();
    await choice.selectOption({ label: 'nora@brask.io' });
    await settledShot(mia, 'transfers-form-member-neon');
    await mia.getByRole('button', { name: 'Propose transfer', exact: true }).click();
    await expect.poll(() => rows(mia).count()).toBe(3);
    expect((await cellTexts(mia))[0]).toEqual([
      'Copper',
      'mia@brask.io',
      'nora@brask.io',
      '—',
      '1.5',
      'PROPOSED',
    ]);

    const nora = await pageAs('nora@brask.io');
    await openTransfers(nora);
    await rows(nora).first().getByRole('button', { name: 'Accept' }).click();
    await expect.poll(() => statusOf(nora, 0)).toBe('ACCEPTED');
    expect(await copperHeldBy(nora, 'Nora Vale')).toBe('1.5');
    await nora.context().close();
  });

  it('the proposer withdrawing her own proposal cancels it', async () => {
    await openTransfers(mia);
    await pickCopper(mia);
    await mia.getByRole('spinbutton', { name: 'SCU' }).fill('0.5');
    await mia.getByRole('spinbutton', { name: 'Quality' }).fill('500');
    await mia.getByRole('button', { name: 'Propose transfer', exact: true }).click();
    await expect.poll(() => rows(mia).count()).toBe(4);
    await rows(mia).first().getByRole('button', { name: 'Reject' }).click();
    await expect.poll(() => statusOf(mia, 0)).toBe('CANCELLED');
    // One more left proposed, so that the list shows every status.
    await pickCopper(mia);
    await mia.getByRole('spinbutton', { name: 'SCU' }).fill('0.25');
    await mia.getByRole('spinbutton', { name: 'Quality' }).fill('500');
    await mia.getByRole('button', { name: 'Propose transfer', exact: true }).click();
    await expect.poll(() => rows(mia).count()).toBe(5);
  });

  it.each(THEMES)(
    'looks right in %s, with transfers in every status and both views of the form',
    async (theme) => {
      await mia.evaluate((key) => localStorage.setItem('th_theme', key), theme);
      await openTransfers(mia);
      const statuses = await rows(mia).locator('td:nth-child(6)').allInnerTexts();
      expect(new Set(statuses)).toEqual(new Set(['PROPOSED', 'ACCEPTED', 'REJECTED', 'CANCELLED']));
      await screenshot(mia, `transfers-list-${theme}`);
      await mia.getByRole('button', { name: '+ Propose transfer' }).click();
      await mia.getByRole('textbox', { name: 'Item' }).fill('co');
      await mia.locator('.cat-result').nth(4).waitFor();
      await settledShot(mia, `transfers-form-search-${theme}`);
      await mia.getByRole('button', { name: /^Copper mineria_material$/ }).click();
      await mia.getByRole('button', { name: 'Member', exact: true }).click();
      await mia.getByRole('spinbutton', { name: 'SCU' }).fill('2.5');
      await mia.getByRole('textbox', { name: 'Dest. location' }).fill('Hangar · Area18');
      await settledShot(mia, `transfers-form-picked-${theme}`);
    },
  );

  it('proposes to a member and settles from the keyboard alone', async () => {
    const nora = await pageAs('nora@brask.io');
    await openTransfers(nora);
    await openFormByKeyboard(nora, '+ PROPOSE TRANSFER', 'Item');
    await pickByKeyboard(nora, 'copper', 0, /^Copper/);
    await nora.keyboard.press('Tab');
    expect(await focusedText(nora)).toBe('Me');
    await nora.keyboard.press('Tab');
    await nora.keyboard.press('Tab');
    await nora.keyboard.press('Tab');
    expect(await focusedText(nora)).toBe('Member');
    await nora.keyboard.press('Enter');
    await nora.keyboard.press('Tab');
    expect(await focusedName(nora)).toBe('Member');
    for (let i = 0; i < 3; i++) await nora.keyboard.press('ArrowDown');
    expect(await nora.getByRole('combobox', { name: 'Member' }).inputValue()).toBe(
      ids['mia@brask.io'],
    );
    await nora.keyboard.press('Tab');
    expect(await focusedName(nora)).toBe('Qty');
    await nora.keyboard.press('Tab');
    await nora.keyboard.type('0.5');
    await nora.keyboard.press('Tab');
    await nora.keyboard.type('500');
    await nora.keyboard.press('Tab');
    expect(await focusedName(nora)).toBe('Dest. location');
    await nora.keyboard.press('Tab');
    expect(await focusedText(nora)).toBe('PROPOSE TRANSFER');
    await nora.keyboard.press('Enter');
    await expect.poll(() => rows(nora).count()).toBe(6);
    expect((await cellTexts(nora))[0]).toEqual([
      'Copper',
      'nora@brask.io',
      'mia@brask.io',
      '—',
      '0.5',
      'PROPOSED',
    ]);
    await nora.context().close();

    // Mia, the recipient, reaches Accept with the Tab key.
    await openTransfers(mia);
    await focusPageTitle(mia);
    await mia.keyboard.press('Tab');
    await mia.keyboard.press('Tab');
    expect(await focusedText(mia)).toBe('ACCEPT');
    await mia.keyboard.press('Enter');
    await expect.poll(() => statusOf(mia, 0)).toBe('ACCEPTED');
  });
});
