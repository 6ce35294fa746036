// The clan workspace as two new users meet it in a browser: one founds a
// clan and manages it, the other joins with the invite code.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { SERVICE_URL, newPage, screenshot, signIn, startService, stopService } from './harness';

beforeAll(startService);
afterAll(stopService);

const path = (page: Page) => new URL(page.url()).pathname;
const texts = (page: Page, selector: string) => page.locator(selector).allInnerTexts();

/** The members-table row of the member shown under this name. */
const memberRow = (page: Page, name: string) =>
  page.locator('tr', { has: page.locator('.mn', { hasText: name }) });

/**
 * The database file of the service the harness started (found from its
 * command line). No endpoint sets a management level: an operator does that
 * in the database, and so does this test.
 */
function serviceDatabase(): string {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let args: string[];
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;
    }
    const listen = args.indexOf('--listen');
    const db = args.indexOf('--db');
    if (!args[0]?.endsWith('tallyhold-service') || listen < 0 || db < 0) continue;
    if (args[listen + 1] === new URL(SERVICE_URL).host) return args[db + 1];
  }
  throw new Error('the running tallyhold-service was not found');
}

function setManagementLevel(membershipId: string, level: string): void {
  if (!/^\d+$/.test(membershipId) || !/^[a-z]+$/.test(level)) throw new Error('bad test input');
  execFileSync('sqlite3', [
    '-cmd',
    '.timeout 5000',
    serviceDatabase(),
    `UPDATE memberships SET management_level = '${level}' WHERE id = ${membershipId};`,
  ]);
}

describe('founding, joining and managing a clan', () => {
  let owner: Page;
  let miner: Page;
  let code = '';
  let clanPath = '';

  it('a new user founds a clan, copies its code and enters it', async () => {
    owner = await newPage();
    await owner.context().grantPermissions(['clipboard-read', 'clipboard-write'], {
      origin: SERVICE_URL,
    });
    await signIn(owner, 'olga@brask.io', 'Olga Vance');
    await owner.getByText("You're not in any clan yet. Create one or join with a code.").waitFor();
    expect(await owner.locator('.clans-body .sub').innerText()).toBe(
      '0 organizations · select one to operate',
    );

    await owner.getByRole('button', { name: '+ Create clan' }).click();
    const dialog = owner.getByRole('dialog');
    await dialog.getByLabel('Clan name').fill('  Red Hollow Traders ');
    await dialog.getByLabel('Clan name').press('Enter');
    await dialog.getByText('Clan created! Share this code to invite people:').waitFor();
    code = await dialog.locator('.code-val').innerText();
    expect(code).toMatch(/^[A-Z2-9]{8}$/);
    await screenshot(owner, 'clans-create-dialog-created');

    await dialog.getByRole('button', { name: 'Copy' }).click();
    await dialog.getByRole('button', { name: 'Copied!' }).waitFor();
    expect(await owner.evaluate(() => navigator.clipboard.readText())).toBe(code);

    await dialog.getByRole('button', { name: 'ENTER →' }).click();
    await owner.waitForURL(/\/clan\/[^/]+$/);
    clanPath = path(owner);
    expect(await owner.locator('.brand .sub').innerText()).toBe('Red Hollow Traders');
    expect(await owner.locator('.crumb').innerText()).toMatch(/CLAN \/ RED HOLLOW TRADERS/i);
    await owner.locator('.topbar .badge', { hasText: 'Owner' }).waitFor();
    await owner.locator('.stat .v.cy', { hasText: '1' }).waitFor();
    // An owner of level admin gets the "Clan" group.
    expect(await texts(owner, '.sidebar .nav .lbl')).toEqual(['OPERATION', 'CLAN']);
    await screenshot(owner, 'clans-shell-overview-neon');

    await owner.getByRole('button', { name: '← All clans' }).click();
    await owner.waitForURL(/\/clans$/);
    await owner.locator('.clan .em', { hasText: 'RH' }).waitFor();
    expect(await owner.locator('.clan .tg').innerText()).toBe('red-hollow-traders');
    await screenshot(owner, 'clans-list-neon');
  });

  it('a second user asks to join with the code and waits', async () => {
    miner = await newPage();
    await signIn(miner, 'mia@brask.io', 'Mia Stone');
    await miner.getByRole('button', { name: 'Join', exact: true }).click();
    const dialog = miner.getByRole('dialog');
    const field = dialog.getByLabel('Invite code');
    await field.pressSequentially(code.toLowerCase() + 'xyz');
    // Upper-cased as typed, and no more than 10 characters.
    expect(await field.inputValue()).toBe((code + 'XY').slice(0, 10));
    await field.fill('');
    await field.pressSequentially('nope99');
    await dialog.getByRole('button', { name: 'Join', exact: true }).click();
    await dialog.getByText('Invalid code or clan not found.').waitFor();

    await field.fill('');
    await field.pressSequentially(code.toLowerCase());
    await dialog.getByRole('button', { name: 'Join', exact: true }).click();
    await dialog.locator('.form-ok', { hasText: 'Request sent — pending approval.' }).waitFor();
    await miner.locator('.clan', { hasText: 'WAITING' }).waitFor();
    await screenshot(miner, 'clans-join-dialog-sent');
    await dialog.getByRole('button', { name: 'Back' }).click();
    await expect(miner.getByRole('dialog').count()).resolves.toBe(0);

    const card = miner.locator('.clan');
    expect(await card.isDisabled()).toBe(true);
    expect(await card.innerText()).toContain('Join request pending');
    await screenshot(miner, 'clans-list-waiting');
  });

  it('the founder approves the request and assigns roles', async () => {
    await owner.getByRole('button', { name: /RED HOLLOW TRADERS|Red Hollow Traders/ }).click();
    await owner.getByRole('link', { name: /Join requests/ }).click();
    await owner.waitForURL(/\/join-requests$/);
    expect(await owner.locator('.code-val').innerText()).toBe(code);
    const request = memberRow(owner, 'Mia Stone');
    await request.waitFor();
    expect(await owner.locator('.page-h .meta').innerText()).toBe('// 1');
    await screenshot(owner, 'clans-join-requests-neon');
    await request.getByRole('button', { name: 'Approve' }).click();
    await owner.getByText('No pending requests.').waitFor();
    expect(await owner.locator('.page-h .meta').innerText()).toBe('// 0');

    await owner.getByRole('link', { name: /Members/ }).click();
    const mia = memberRow(owner, 'Mia Stone');
    await mia.getByRole('button', { name: 'Edit roles' }).click();
    expect(await texts(owner, '.role-chip')).toEqual([
      'Treasury',
      'Miner',
      'Salvager',
      'Crafter',
      'User',
    ]);
    await mia.getByRole('button', { name: 'Miner' }).click();
    await mia.getByRole('button', { name: 'Treasury' }).click();
    await mia.getByRole('button', { name: 'Save' }).click();
    await owner.locator('.role-edit').waitFor({ state: 'detached' });
    await memberRow(owner, 'Mia Stone').locator('.roles-cell .badge').first().waitFor();
    expect(
      await memberRow(owner, 'Mia Stone').locator('.roles-cell .badge').allInnerTexts(),
    ).toEqual(['MINER', 'TREASURY']);
    await screenshot(owner, 'clans-members-neon');
  });

  it('the approved member enters the clan without the "Clan" group', async () => {
    await miner.reload();
    const card = miner.locator('.clan');
    await card.locator('.cf', { hasText: 'ENTER →' }).waitFor();
    expect(await card.locator('.roles .badge').allInnerTexts()).toEqual(['MINER', 'TREASURY']);
    await card.click();
    await miner.waitForURL((url) => url.pathname === clanPath);
    // Wait for the reloaded membership (the brand names the clan) before judging the sidebar.
    await miner.locator('.brand .sub', { hasText: 'Red Hollow Traders' }).waitFor();
    expect(await texts(miner, '.sidebar .nav .lbl')).toEqual(['OPERATION']);
    // The "Clan" pages stay reachable by address; a plain member sees no actions there.
    await miner.goto(`${clanPath}/members`);
    await memberRow(miner, 'Olga Vance').waitFor();
    expect(await miner.getByRole('columnheader').allInnerTexts()).not.toContain('ACTIONS');
    expect(await miner.getByRole('button', { name: 'Remove' }).count()).toBe(0);
  });

  it('an "encargado" manages members by address but gets no "Clan" group', async () => {
    const members = await miner.evaluate(async (path) => {
      const reply = await fetch(`/api/v1/orgs/${path.split('/')[2]}/members`, {
        headers: { authorization: `Bearer ${localStorage.getItem('th_token')}` },
      });
      return ((await reply.json()) as { members: { membership_id: string; email: string }[] })
        .members;
    }, clanPath);
    const mia = members.find((m) => m.email === 'mia@brask.io')!;
    setManagementLevel(mia.membership_id, 'encargado');

    await miner.goto(clanPath);
    await miner.locator('.brand .sub', { hasText: 'Red Hollow Traders' }).waitFor();
    expect(await texts(miner, '.sidebar .nav .lbl')).toEqual(['OPERATION']);
    await miner.goto(`${clanPath}/members`);
    await memberRow(miner, 'Olga Vance').waitFor();
    expect(await miner.getByRole('columnheader').allInnerTexts()).toContain('ACTIONS');
    expect(await memberRow(miner, 'Mia Stone').locator('.lvl').innerText()).toBe('encargado');
  });

  it('settings change theme and language at once, and back returns to the members page', async () => {
    await owner.getByRole('button', { name: /Olga Vance/ }).click();
    await owner.getByRole('menuitem', { name: /Settings/ }).click();
    await owner.waitForURL(/\/settings$/);
    await owner.getByRole('button', { name: /Atlas/ }).click();
    expect(await owner.evaluate(() => document.documentElement.dataset.theme)).toBe('atlas');
    await owner.getByRole('button', { name: 'Language' }).click();
    await owner.getByRole('option', { name: /Español/ }).click();
    await owner.getByRole('heading', { name: 'Ajustes' }).waitFor();
    await screenshot(owner, 'clans-settings-atlas-es');

    await owner.getByRole('button', { name: '← Volver' }).click();
    await owner.waitForURL(/\/members$/);
    await owner.getByRole('heading', { name: 'Miembros' }).waitFor();
    await memberRow(owner, 'Mia Stone').waitFor();
    await screenshot(owner, 'clans-members-atlas-es');
    // The choices outlive a reload.
    await owner.reload();
    await owner.getByRole('heading', { name: 'Miembros' }).waitFor();
    expect(await owner.evaluate(() => document.documentElement.dataset.theme)).toBe('atlas');

    await owner.getByRole('link', { name: /Resumen/ }).click();
    await owner.locator('.stat .v.cy', { hasText: '2' }).waitFor();
    await screenshot(owner, 'clans-shell-overview-atlas-es');
    await owner.goto('/clans');
    await owner.locator('.clan').waitFor();
    await screenshot(owner, 'clans-list-atlas-es');
    await owner.goto(`${clanPath}/members`);
  });

  it('the founder removes the member, who then has no clan left', async () => {
    await memberRow(owner, 'Mia Stone').getByRole('button', { name: 'Expulsar' }).click();
    await memberRow(owner, 'Mia Stone').waitFor({ state: 'detached' });
    await memberRow(owner, 'Olga Vance').waitFor();
    // The owner cannot be removed.
    expect(await memberRow(owner, 'Olga Vance').getByRole('button').allInnerTexts()).toEqual([
      'EDITAR ROLES',
    ]);

    await miner.goto('/clans');
    await miner.getByText("You're not in any clan yet. Create one or join with a code.").waitFor();
  });

  it('an unknown address shows a not-found page with a way back', async () => {
    await owner.goto('/no/such/page');
    await owner.getByText('404').waitFor();
    expect(await owner.locator('.not-found').innerText()).toContain('/no/such/page');
    await screenshot(owner, 'clans-not-found');
    await owner.getByRole('button', { name: /Todos los clanes/ }).click();
    await owner.waitForURL(/\/clans$/);
    await owner.goto(`${clanPath}/members`);
    await memberRow(owner, 'Olga Vance').waitFor();
  });

  it('signing out from the profile menu shows the sign-in page and drops the token', async () => {
    await owner.getByRole('button', { name: /Olga Vance/ }).click();
    await owner.getByRole('menu').waitFor();
    await screenshot(owner, 'clans-profile-menu-atlas-es');
    await owner.getByRole('menuitem', { name: /Cerrar sesión/ }).click();
    await owner.waitForURL(/\/login$/);
    expect(await owner.evaluate(() => localStorage.getItem('th_token'))).toBeNull();
    await owner.goBack();
    // Whatever the history holds, without a token a guarded page leads to sign-in.
    await owner.waitForURL(/\/login$/);
    await owner.context().close();
    await miner.context().close();
  });
});
