// The crafting queue as clan members meet it in a browser: an owner queues
// jobs from a searched recipe, a crafter moves them through their states,
// Treasury only queues, and a member without a role only looks.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  apiAs,
  newPage,
  screenshot,
  settledShot,
  signIn,
  startService,
  stopService,
  pageAs,
  setUpClan,
} from './harness';
import { focusedName, focusedText, openFormByKeyboard, pickByKeyboard } from './keyboard-walk';

const CLAN = 'Iron Veil Works';
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

let orgId = '';

beforeAll(async () => {
  await startService();
  const clan = await setUpClan({ email: 'olga@brask.io', name: 'Olga Vance' }, CLAN, [
    { email: 'cara@brask.io', roles: ['crafter'] },
    { email: 'tess@brask.io', roles: ['tesoro'] },
    { email: 'nora@brask.io' },
  ]);
  orgId = clan.orgId;
});
afterAll(stopService);

async function openCrafting(page: Page) {
  await page.goto(`/clan/${orgId}/crafting`);
  await page.locator('.page-h h1', { hasText: 'Crafting' }).waitFor();
  await page.locator('table, .section-pad').first().waitFor();
}

const row = (page: Page, text: string) => page.locator('tbody tr', { hasText: text });
const statuses = (page: Page) => page.locator('tbody tr td:nth-child(5)').allInnerTexts();

/** Searches, waits for the result and picks it. */
async function pickRecipe(page: Page, typed: string, name: string) {
  await page.getByRole('textbox', { name: 'Recipe' }).fill(typed);
  await page.getByRole('button', { name: new RegExp(`^${name} `) }).click();
  await page.locator('.picked strong', { hasText: name }).waitFor();
}

describe('the crafting queue of a clan', () => {
  let olga: Page;

  it('an owner queues a job for the clan and one for themself from a searched recipe', async () => {
    olga = await newPage();
    await signIn(olga, 'olga@brask.io', 'Olga Vance');
    await openCrafting(olga);
    await olga.getByText('Queue is empty. Queue a craft from a recipe.').waitFor();
    expect(await olga.locator('.page-h .meta').innerText()).toBe('// 0');

    await olga.getByRole('button', { name: '+ Queue craft' }).click();
    const search = olga.getByRole('textbox', { name: 'Recipe' });
    expect(await search.evaluate((el) => el === document.activeElement)).toBe(true);
    await search.pressSequentially('plat', { delay: 30 });
    await olga.locator('.cat-result', { hasText: 'Titanium Alloy Plating' }).waitFor();
    expect(await olga.locator('.cat-result .tag').allInnerTexts()).toEqual(['3m']);
    await settledShot(olga, 'crafting-form-search-neon');

    await olga.getByRole('button', { name: /^Titanium Alloy Plating / }).click();
    expect(await olga.locator('.role-chip').allInnerTexts()).toEqual([
      'Titanium · 2',
      'Aluminum · 1',
    ]);
    await olga.getByRole('spinbutton', { name: 'Qty' }).fill('2');
    await olga.getByRole('textbox', { name: 'Location' }).fill('Hangar · Area18');
    await settledShot(olga, 'crafting-form-picked-neon');
    await olga.getByRole('button', { name: 'Queue craft', exact: true }).click();
    await row(olga, 'Titanium Alloy Plating').waitFor();
    expect(await olga.locator('.page-form').count()).toBe(0);

    await olga.getByRole('button', { name: '+ Queue craft' }).click();
    await pickRecipe(olga, 'hydrogen', 'Hydrogen Fuel');
    await olga.getByRole('button', { name: 'Me', exact: true }).click();
    await olga.getByRole('button', { name: 'Queue craft', exact: true }).click();
    await row(olga, 'Hydrogen Fuel').waitFor();

    // Newest first, as the service lists them.
    const cells = await olga
      .locator('tbody tr')
      .evaluateAll((trs) =>
        trs.map((tr) => Array.from(tr.querySelectorAll('td'), (td) => td.innerText).slice(0, 5)),
      );
    expect(cells).toEqual([
      ['Hydrogen Fuel', '1', 'olga@brask.io', '1m', 'QUEUED'],
      ['Titanium Alloy Plating', '2', CLAN.toUpperCase(), '3m', 'QUEUED'],
    ]);
  });

  it('a crafter starts and completes one job and cancels another', async () => {
    const cara = await pageAs('cara@brask.io');
    await openCrafting(cara);
    expect(await cara.getByRole('button', { name: '+ Queue craft' }).count()).toBe(1);
    await row(cara, 'Titanium Alloy Plating').getByRole('button', { name: 'Start' }).click();
    await row(cara, 'Titanium Alloy Plating').getByText('In progress').waitFor();
    await row(cara, 'Titanium Alloy Plating').getByRole('button', { name: 'Complete' }).click();
    await row(cara, 'Titanium Alloy Plating').getByText('Completed').waitFor();
    expect(await row(cara, 'Titanium Alloy Plating').getByRole('button').count()).toBe(0);
    await row(cara, 'Hydrogen Fuel').getByRole('button', { name: 'Cancel' }).click();
    await row(cara, 'Hydrogen Fuel').getByText('Cancelled').waitFor();
    expect(await statuses(cara)).toEqual(['CANCELLED', 'COMPLETED']);
    await cara.context().close();
  });

  it('a member with only Treasury queues but sees no actions', async () => {
    const tess = await pageAs('tess@brask.io');
    await openCrafting(tess);
    await tess.getByRole('button', { name: '+ Queue craft' }).click();
    await pickRecipe(tess, 'medpen', 'CureLife MedPen');
    await tess.getByRole('button', { name: 'Queue craft', exact: true }).click();
    await row(tess, 'CureLife MedPen').waitFor();
    await pickAnotherAndStart(tess);
    const actionCells = await tess.locator('tbody tr td:nth-child(6)').allInnerTexts();
    expect(actionCells).toEqual(['—', '—', '—', '—']);
    expect(await tess.locator('tbody button').count()).toBe(0);
    await tess.context().close();
  });

  it('a member without a role sees neither the queue button nor any action', async () => {
    const nora = await pageAs('nora@brask.io');
    await openCrafting(nora);
    await row(nora, 'CureLife MedPen').waitFor();
    expect(await nora.getByRole('button', { name: '+ Queue craft' }).count()).toBe(0);
    expect(await nora.locator('tbody button').count()).toBe(0);
    // The service refuses what the page does not offer.
    const refused = await nora.evaluate(async (org) => {
      const token = localStorage.getItem('th_token');
      const jobs = await fetch(`/api/v1/orgs/${org}/craft-jobs`, {
        headers: { authorization: `Bearer ${token}` },
      }).then((r) => r.json());
      const reply = await fetch(`/api/v1/orgs/${org}/craft-jobs/${jobs.jobs[0].id}/advance`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}` },
      });
      return reply.status;
    }, orgId);
    expect(refused).toBe(403);
    await nora.context().close();
  });

  it('queues and starts a job from the keyboard alone', async () => {
    const cara = await pageAs('cara@brask.io');
    await openCrafting(cara);
    await openFormByKeyboard(cara, '+ QUEUE CRAFT', 'Recipe');
    await pickByKeyboard(cara, 'fuel', 1, /^Quantum Fuel/);
    await cara.keyboard.press('Tab');
    expect(await focusedText(cara)).toBe(CLAN);
    await cara.keyboard.press('Tab');
    await cara.keyboard.press('Space');
    expect(await cara.getByRole('button', { name: 'Me', pressed: true }).count()).toBe(1);
    await cara.keyboard.press('Tab');
    expect(await focusedName(cara)).toBe('Qty');
    await cara.keyboard.press('Control+A');
    await cara.keyboard.type('3');
    await cara.keyboard.press('Tab');
    expect(await focusedName(cara)).toBe('Location');
    await cara.keyboard.type('Bay 4');
    await cara.keyboard.press('Enter');
    expect(await cara.locator('.page-form').count()).toBe(1);
    await cara.keyboard.press('Tab');
    expect(await focusedText(cara)).toBe('QUEUE CRAFT');
    await cara.keyboard.press('Enter');
    await row(cara, 'Quantum Fuel').waitFor();
    expect(await row(cara, 'Quantum Fuel').locator('td').nth(1).innerText()).toBe('3');
    // The form is gone; the focus waits on the header button, and the next
    // Tab reaches the newest job's first action.
    expect(await focusedText(cara)).toBe('+ QUEUE CRAFT');
    await cara.keyboard.press('Tab');
    expect(await focusedText(cara)).toBe('START');
    await cara.keyboard.press('Enter');
    await row(cara, 'Quantum Fuel').getByText('In progress').waitFor();
    await expect.poll(() => focusedText(cara)).toBe('COMPLETE');
    await cara.keyboard.press('Tab');
    expect(await focusedText(cara)).toBe('CANCEL');
    await cara.keyboard.press('Enter');
    await row(cara, 'Quantum Fuel').getByText('Cancelled').waitFor();
    await cara.context().close();
  });

  it.each(THEMES)(
    'looks right in %s, with jobs in every status and both views of the form',
    async (theme) => {
      await olga.evaluate((key) => localStorage.setItem('th_theme', key), theme);
      await openCrafting(olga);
      expect(await statuses(olga)).toEqual([
        'CANCELLED',
        'IN PROGRESS',
        'QUEUED',
        'CANCELLED',
        'COMPLETED',
      ]);
      await screenshot(olga, `crafting-jobs-${theme}`);
      await olga.getByRole('button', { name: '+ Queue craft' }).click();
      await olga.getByRole('textbox', { name: 'Recipe' }).fill('er');
      await olga.locator('.cat-result').nth(8).waitFor();
      await settledShot(olga, `crafting-form-search-${theme}`);
      await olga.getByRole('button', { name: /^FR-76 Shield Generator / }).click();
      await olga.getByRole('textbox', { name: 'Location' }).fill('Hangar · Area18');
      await settledShot(olga, `crafting-form-picked-${theme}`);
    },
  );
});

/** Treasury queues a second job, which the owner then starts: one job of each state. */
async function pickAnotherAndStart(tess: Page) {
  await tess.getByRole('button', { name: '+ Queue craft' }).click();
  await pickRecipe(tess, 'stims', 'Stims');
  await tess.getByRole('button', { name: 'Queue craft', exact: true }).click();
  await row(tess, 'Stims').waitFor();
  const olga = await apiAs('olga@brask.io');
  const { jobs } = await olga.request<{ jobs: { id: string; output_name: string }[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/craft-jobs`,
  );
  const stims = jobs.find((j) => j.output_name === 'Stims')!;
  await olga.request('POST', `/api/v1/orgs/${orgId}/craft-jobs/${stims.id}/advance`);
  await tess.reload();
  await row(tess, 'Stims').getByText('In progress').waitFor();
}
