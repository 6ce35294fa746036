// The blueprint matrix as two members of one clan meet it in a browser: the
// owner and a plain member who joined by code and was approved. Ticks, their
// rights, persistence, filters, recipes, the keyboard, a refused tick, and
// the looks in every theme and in Spanish.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Blueprint, Member } from '../api';
import {
  apiAs,
  newPage,
  screenshot,
  signIn,
  startService,
  stopService,
  type ServiceClient,
} from './harness';

const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let olga: ServiceClient;
let orgId = '';
let miaId = '';
let olgaId = '';
let list: Blueprint[] = [];

beforeAll(async () => {
  await startService();
  olga = await apiAs('olga@brask.io', 'Olga Vance');
  const mia = await apiAs('mia@brask.io', 'Mia Stone');
  const clan = await olga.request<{ id: string; join_code: string }>('POST', '/api/v1/orgs', {
    name: 'Red Hollow Traders',
  });
  orgId = clan.id;
  await mia.request('POST', '/api/v1/orgs/join', { code: clan.join_code });
  const { members } = await olga.request<{ members: Member[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/members`,
  );
  miaId = members.find((m) => m.email === 'mia@brask.io')!.membership_id;
  olgaId = members.find((m) => m.email === 'olga@brask.io')!.membership_id;
  await olga.request('POST', `/api/v1/orgs/${orgId}/members/${miaId}/approve`);
  ({ blueprints: list } = await olga.request<{ blueprints: Blueprint[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/blueprints`,
  ));
});
afterAll(stopService);

const counter = (page: Page) => page.locator('.page-h .meta').innerText();
const box = (page: Page, who: string, name: string) =>
  page.getByRole('checkbox', { name: `${who} has "${name}"`, exact: true });
const nameCell = (page: Page, name: string) =>
  page.locator('td.bp-name', { hasText: new RegExp(`^${name.replace(/[()]/g, '\\$&')}$`) });
const ownersOf = async (name: string) => {
  const { blueprints } = await olga.request<{ blueprints: Blueprint[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/blueprints`,
  );
  return blueprints.find((b) => b.name === name)!.owners;
};

async function openBlueprints(page: Page) {
  await page.goto(`/clan/${orgId}/blueprints`);
  await page.getByRole('grid').waitFor();
}

/** Screenshot once dialogs have finished their entrance. */
async function settledShot(page: Page, name: string) {
  await page.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
  await screenshot(page, name);
}

describe('the blueprint matrix', () => {
  let mia: Page;
  let owner: Page;

  it('lets a plain member tick their own column and nobody else’s', async () => {
    mia = await newPage();
    await signIn(mia, 'mia@brask.io', 'Mia Stone');
    await openBlueprints(mia);
    expect(await counter(mia)).toBe(`// ${list.length}`);
    expect(
      await mia
        .getByRole('columnheader')
        .allInnerTexts()
        .then((t) => t.map((s) => s.trim())),
    ).toEqual(['RESULT', 'TYPE', 'SIZE', 'GRADE', 'MIA', 'OLGA']);

    const puts: string[] = [];
    mia.on('request', (r) => {
      if (r.method() === 'PUT') puts.push(r.url());
    });
    expect(await box(mia, 'Olga', 'Arclight Pistol').isDisabled()).toBe(true);
    await box(mia, 'Olga', 'Arclight Pistol').click({ force: true });
    expect(await box(mia, 'Olga', 'Arclight Pistol').isChecked()).toBe(false);
    expect(puts).toEqual([]);

    await box(mia, 'Mia', 'Arclight Pistol').click();
    expect(await box(mia, 'Mia', 'Arclight Pistol').isChecked()).toBe(true);
    await expect.poll(() => ownersOf('Arclight Pistol')).toEqual([miaId]);
    expect(puts).toHaveLength(1);
    // A tick is no reason to load the list again.
    expect(await mia.getByRole('dialog').count()).toBe(0);
  });

  it('lets the owner tick the member’s column, and the ticks outlast a reload', async () => {
    owner = await newPage();
    await signIn(owner, 'olga@brask.io', 'Olga Vance');
    await openBlueprints(owner);
    expect(await box(owner, 'Mia', 'Arclight Pistol').isChecked()).toBe(true);
    await box(owner, 'Mia', 'ORC-mkX Helmet').click();
    await box(owner, 'Olga', 'ORC-mkX Helmet').click();
    await expect.poll(() => ownersOf('ORC-mkX Helmet')).toEqual([olgaId, miaId]);

    await owner.reload();
    await owner.getByRole('grid').waitFor();
    for (const who of ['Mia', 'Olga']) {
      expect(await box(owner, who, 'ORC-mkX Helmet').isChecked()).toBe(true);
    }
    expect(await box(owner, 'Olga', 'Arclight Pistol').isChecked()).toBe(false);
    await openBlueprints(mia);
    expect(await box(mia, 'Mia', 'ORC-mkX Helmet').isChecked()).toBe(true);
  });

  it('filters by name and output type, with the counter', async () => {
    const pistols = list.filter((b) => b.name.toLowerCase().includes('pistol'));
    await owner.getByPlaceholder('output name…').fill('  PISTOL');
    expect(await counter(owner)).toBe(`// ${pistols.length} / ${list.length}`);
    const type = owner.getByLabel('Output type');
    const options = await type.locator('option').allInnerTexts();
    expect(options[0]).toBe('(todos)');
    expect(options).toContain('Weapon Pistol');
    expect(options).toContain('Helmet');
    expect(options).not.toContain('—');
    await type.selectOption('Char_Armor_Helmet');
    await owner.getByText('No recipes to show.').waitFor();
    expect(await counter(owner)).toBe(`// 0 / ${list.length}`);
    expect(await owner.getByRole('columnheader').count()).toBe(6);
    await owner.getByPlaceholder('output name…').fill('');
    const helmets = list.filter((b) => b.type === 'Char_Armor_Helmet');
    expect(await counter(owner)).toBe(`// ${helmets.length} / ${list.length}`);
    expect(await owner.locator('td.bp-name').allInnerTexts()).toEqual(helmets.map((b) => b.name));
    await owner.getByRole('button', { name: 'Reset filters' }).click();
    expect(await counter(owner)).toBe(`// ${list.length}`);
  });

  it('opens a recipe with materials and one without', async () => {
    await nameCell(owner, 'ORC-mkX Helmet').click();
    let dialog = owner.getByRole('dialog', { name: 'ORC-mkX Helmet' });
    await dialog.waitFor();
    expect(await dialog.locator('.bp-summary').innerText()).toBe(
      'Type: Helmet · size 2 · grade B · Time: 240 s',
    );
    expect(await dialog.locator('tbody tr').first().locator('td').allInnerTexts()).toEqual([
      'Shell',
      'Aluminum',
      '0.05 SCU',
      '300',
    ]);
    expect(await dialog.locator('tbody tr').last().locator('td').allInnerTexts()).toEqual([
      'Seal',
      'Hadanite',
      '1 units',
      '0',
    ]);
    await settledShot(owner, 'blueprints-recipe-neon');
    await owner.keyboard.press('Escape');
    await expect.poll(() => owner.getByRole('dialog').count()).toBe(0);

    // A click on a box opens nothing.
    await box(owner, 'Olga', 'Field Repair Kit').click();
    expect(await owner.getByRole('dialog').count()).toBe(0);
    await box(owner, 'Olga', 'Field Repair Kit').click();
    await owner
      .locator('tr', { has: nameCell(owner, 'Field Repair Kit') })
      .locator('td')
      .nth(1)
      .click();
    dialog = owner.getByRole('dialog', { name: 'Field Repair Kit' });
    await dialog.getByText('No materials listed.').waitFor();
    expect(await dialog.locator('.bp-summary').innerText()).toBe('Type: — · Time: — s');
    await dialog.getByRole('button', { name: 'close' }).click();
    await expect.poll(() => owner.getByRole('dialog').count()).toBe(0);
  });

  it('works from the keyboard alone', async () => {
    await openBlueprints(owner);
    await owner.getByRole('button', { name: 'Reset filters' }).focus();
    await owner.keyboard.press('Tab');
    const first = list[0].name;
    expect(await owner.evaluate(() => document.activeElement?.textContent)).toBe(first);
    await owner.keyboard.press('Enter');
    await owner.getByRole('dialog', { name: first }).waitFor();
    await owner.keyboard.press('Escape');
    await expect.poll(() => owner.getByRole('dialog').count()).toBe(0);
    expect(await owner.evaluate(() => document.activeElement?.textContent)).toBe(first);

    // Two rows down, to the last column (Olga's), and tick it.
    await owner.keyboard.press('ArrowDown');
    await owner.keyboard.press('ArrowDown');
    await owner.keyboard.press('End');
    const target = box(owner, 'Olga', list[2].name);
    expect(await target.evaluate((el) => el === document.activeElement)).toBe(true);
    const before = await target.isChecked();
    await owner.keyboard.press('Space');
    expect(await target.isChecked()).toBe(!before);
    await expect.poll(async () => (await ownersOf(list[2].name)).includes(olgaId)).toBe(!before);
    await owner.keyboard.press('Space');
    await expect.poll(async () => (await ownersOf(list[2].name)).includes(olgaId)).toBe(before);

    // To the bottom of the list: the header stays in view above the focused row.
    await owner.keyboard.press('Control+End');
    const last = box(owner, 'Olga', list[list.length - 1].name);
    expect(await last.evaluate((el) => el === document.activeElement)).toBe(true);
    const area = (await owner.locator('.bp-wrap').boundingBox())!;
    const head = (await owner.locator('.btable th').first().boundingBox())!;
    const row = (await last.boundingBox())!;
    expect(area.height).toBeLessThanOrEqual(800 - 290);
    expect(head.y).toBeCloseTo(area.y, 0);
    expect(row.y).toBeGreaterThanOrEqual(head.y + head.height);
    expect(row.y + row.height).toBeLessThanOrEqual(area.y + area.height);
    await screenshot(owner, 'blueprints-scrolled-neon');
  });

  it('takes back a tick the service refuses', async () => {
    // The member leaves while the owner's page still shows their column.
    await openBlueprints(owner);
    await olga.request('POST', `/api/v1/orgs/${orgId}/members/${miaId}/reject`);
    const cell = box(owner, 'Mia', 'Coda Pistol');
    const refused = owner.waitForResponse(
      (r) => r.request().method() === 'PUT' && r.status() === 400,
    );
    await cell.click();
    await refused;
    await expect.poll(() => cell.isChecked()).toBe(false);
    expect(await owner.locator('.form-err').count()).toBe(0);
    await openBlueprints(owner);
    expect(await owner.getByRole('columnheader').allInnerTexts()).toHaveLength(5);
  });
});

describe('a wide clan', () => {
  const CREW = 30;
  let page: Page;
  let wideId = '';

  beforeAll(async () => {
    const lead = await apiAs('lead@brask.io', 'Lead Wing');
    const clan = await lead.request<{ id: string; join_code: string }>('POST', '/api/v1/orgs', {
      name: 'Wide Wing',
    });
    wideId = clan.id;
    for (let i = 0; i < CREW; i += 1) {
      const pilot = await apiAs(`pilot${i}@brask.io`, `Pilot${String(i).padStart(2, '0')} Crew`);
      await pilot.request('POST', '/api/v1/orgs/join', { code: clan.join_code });
    }
    const { members } = await lead.request<{ members: Member[] }>(
      'GET',
      `/api/v1/orgs/${wideId}/members`,
    );
    for (const m of members.filter((m) => m.status === 'pending')) {
      await lead.request('POST', `/api/v1/orgs/${wideId}/members/${m.membership_id}/approve`);
    }
    page = await newPage();
    await signIn(page, 'lead@brask.io', 'Lead Wing');
  });

  it('renders the member columns near the view and keeps the result column in sight', async () => {
    await page.goto(`/clan/${wideId}/blueprints`);
    const grid = page.getByRole('grid');
    await grid.waitFor();
    expect(await grid.getAttribute('aria-colcount')).toBe(String(4 + CREW + 1));
    const shown = () => page.locator('thead th.bp-own').count();
    expect(await shown()).toBeLessThan(CREW + 1);
    // Every member column keeps its width, however long the name.
    const widths = await page
      .locator('thead th.bp-own')
      .evaluateAll((cells) => cells.map((c) => Math.round(c.getBoundingClientRect().width)));
    expect(new Set(widths)).toEqual(new Set([64]));

    // Scroll to the far right: the last members appear, the result column stays.
    const area = page.locator('.bp-wrap');
    await area.evaluate((el) => el.scrollTo({ left: el.scrollWidth }));
    const last = page.getByRole('columnheader', { name: 'Pilot29' });
    await last.waitFor();
    const box = (await area.boundingBox())!;
    const name = (await page.locator('td.bp-name').first().boundingBox())!;
    const lastBox = (await last.boundingBox())!;
    expect(name.x).toBeCloseTo(box.x, 0);
    expect(lastBox.x + lastBox.width).toBeLessThanOrEqual(box.x + box.width);
    expect(await page.getByRole('columnheader', { name: 'Pilot00' }).count()).toBe(0);
    await screenshot(page, 'blueprints-wide-neon');

    // From the keyboard, back to the first member: it is rendered and clear of the result column.
    await page.locator('td.bp-name').first().focus();
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
    const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
    expect(focused).toMatch(/^Pilot00 has /);
    const cell = (await page.locator(':focus').boundingBox())!;
    expect(cell.x).toBeGreaterThanOrEqual(name.x + name.width - 1);
  });
});

describe('looks', () => {
  let page: Page;

  beforeAll(async () => {
    // Some ticked boxes, to see how each theme draws them.
    for (const blueprint of [list[0], list[3]]) {
      await olga.request('PUT', `/api/v1/orgs/${orgId}/blueprints/${blueprint.id}`, {
        owned: true,
        membershipId: olgaId,
      });
    }
    page = await newPage();
    await signIn(page, 'olga@brask.io', 'Olga Vance');
  });

  it.each(THEMES)('the matrix and a recipe in %s', async (theme) => {
    await page.evaluate((key) => localStorage.setItem('th_theme', key), theme);
    await openBlueprints(page);
    await screenshot(page, `blueprints-${theme}`);
    await nameCell(page, 'Morozov-SH Helmet').click();
    await page.getByRole('dialog').waitFor();
    await settledShot(page, `blueprints-recipe-${theme}`);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
  });

  it('in Spanish', async () => {
    await page.evaluate(() => {
      localStorage.setItem('th_theme', 'bunker');
      localStorage.setItem('th_lang', 'es');
    });
    await openBlueprints(page);
    expect(await page.getByRole('columnheader').first().innerText()).toBe('RESULTADO');
    expect(await page.getByLabel('Tipo de salida').locator('option').first().innerText()).toBe(
      '(todos)',
    );
    await screenshot(page, 'blueprints-es-bunker');
    await nameCell(page, 'Morozov-SH Helmet').click();
    await page.getByRole('dialog').getByText('Calidad mín').waitFor();
    await settledShot(page, 'blueprints-recipe-es-bunker');
    await page.keyboard.press('Escape');
    await page.evaluate(() => localStorage.setItem('th_theme', 'neon'));
    await openBlueprints(page);
    await screenshot(page, 'blueprints-es-neon');
  });
});
