// Figures for the blueprint matrix in Chromium with 1,000 blueprints and 100
// active members: from a click on the sidebar link to the first painted
// matrix, a keystroke in the search field, and a tick, each to the next
// painted frame, in the default theme and in the one without effects. The
// lists come from memory (the service's replies are stood in for), so the
// figures are the page's. Needs the service and a built interface, as the
// browser tests do:
//   cd ui && TALLYHOLD_E2E_PORT=8821 TALLYHOLD_SERVICE_BIN=… TALLYHOLD_UI_DIST=… \
//     npx vitest bench --run --config vitest.e2e.config.ts pages/production/blueprints-browser.bench.ts
import { afterAll, beforeAll, bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { apiAs, newPage, signIn, startService, stopService } from '../../e2e/harness';
import { median, searchKeystroke, type PaintTiming } from '../../e2e/paint-timing';
import { generatedBlueprints, generatedMembers } from '../../test/generated-blueprints';

const BLUEPRINTS = 1000;
const MEMBERS = 100;
const RUNS = 7;
let page: Page;
let clanPath = '';

const report = (label: string, times: number[]) =>
  console.log(
    `${label}: median ${median(times).toFixed(1)} ms, min ${Math.min(...times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms over ${times.length} runs`,
  );

/** Enters the page from the overview by its link; times click → first frame with rows painted. */
async function enterOnce(): Promise<{ total: number; afterReply: number }> {
  await page.goto(clanPath);
  await page.locator('.stat').first().waitFor();
  return page.evaluate(async () => {
    const link = [...document.querySelectorAll<HTMLAnchorElement>('a.nav-item')].find((a) =>
      a.href.endsWith('/blueprints'),
    );
    if (!link) throw new Error('no blueprints link');
    performance.clearResourceTimings();
    const start = performance.now();
    link.click();
    await new Promise<void>((done) => {
      const check = () => {
        if (document.querySelector('table[role="grid"] tr.irow')) done();
        else requestAnimationFrame(check);
      };
      check();
    });
    // The frame holding the rows has been painted once the next task runs after it.
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const end = performance.now();
    const replies = performance
      .getEntriesByType('resource')
      .filter((e) => /\/(blueprints|members)$/.test(e.name))
      .map((e) => (e as PerformanceResourceTiming).responseEnd);
    return { total: end - start, afterReply: end - Math.max(start, ...replies) };
  });
}

/** Clicks the box of row `row`, column `col` and waits for the next painted frame. */
function tick(row: number, col: number): Promise<PaintTiming> {
  return page.evaluate(
    async ([r, c]) => {
      const box = document.querySelector<HTMLInputElement>(
        `tr[data-row="${r}"] td[data-col="${c}"] input`,
      );
      if (!box) throw new Error(`no box at ${r}, ${c}`);
      const before = box.checked;
      const start = performance.now();
      box.click();
      const script = performance.now() - start;
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      const total = performance.now() - start;
      if (box.checked === before) throw new Error('the box did not change');
      return { total, script };
    },
    [row, col],
  );
}

beforeAll(async () => {
  await startService();
  const owner = await apiAs('pilot000@x.test', 'Pilot000 Crew');
  const clan = await owner.request<{ id: string }>('POST', '/api/v1/orgs', { name: 'Bench Clan' });
  clanPath = `/clan/${clan.id}`;
  const members = generatedMembers(MEMBERS);
  const blueprints = JSON.stringify({ blueprints: generatedBlueprints(BLUEPRINTS, members) });
  const memberList = JSON.stringify({ members });
  page = await newPage();
  await page.route('**/api/v1/orgs/*/blueprints', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: blueprints }),
  );
  await page.route('**/api/v1/orgs/*/members', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: memberList }),
  );
  // Ticks are answered at once; the figure is the page's own work.
  await page.route('**/api/v1/orgs/*/blueprints/*', (route) =>
    route.request().method() === 'PUT' ? route.fulfill({ status: 204 }) : route.fallback(),
  );
  await signIn(page, 'pilot000@x.test', 'Pilot000 Crew');
}, 180_000);

afterAll(async () => {
  await stopService();
});

const TYPED = [
  'p',
  'pi',
  'pis',
  'pist',
  'pis',
  'pi',
  'p',
  '',
  'h',
  'he',
  'h',
  '',
  '1',
  '12',
  '1',
  '',
];

/** All three figures in one theme: neon draws blur, glow and scan lines; atlas none of them. */
async function measureIn(theme: string) {
  await page.evaluate((key) => localStorage.setItem('th_theme', key), theme);
  const entries = [];
  for (let i = 0; i < RUNS; i += 1) entries.push(await enterOnce());
  report(
    `${theme}: first painted matrix, click → paint`,
    entries.map((e) => e.total),
  );
  report(
    `${theme}: first painted matrix, replies in → paint`,
    entries.map((e) => e.afterReply),
  );
  const keys = [];
  for (const text of TYPED) keys.push(await searchKeystroke(page, text));
  report(
    `${theme}: filter keystroke → paint`,
    keys.map((k) => k.total),
  );
  report(
    `${theme}: filter keystroke, page update only`,
    keys.map((k) => k.script),
  );
  const ticks = [];
  for (let i = 0; i < 21; i += 1) ticks.push(await tick(i % 8, 4 + ((i * 5) % 6)));
  report(
    `${theme}: tick → paint`,
    ticks.map((k) => k.total),
  );
  report(
    `${theme}: tick, page update only`,
    ticks.map((k) => k.script),
  );
  const rows = await page.locator('tr.irow').count();
  const boxes = await page.locator('tr.irow input').count();
  console.log(`${theme}: ${rows} of ${BLUEPRINTS} rows and ${boxes} boxes in the page`);
}

describe(`${BLUEPRINTS} blueprints × ${MEMBERS} members`, () => {
  bench(
    'first paint, keystrokes and ticks',
    async () => {
      for (const theme of ['neon', 'atlas']) await measureIn(theme);
    },
    { iterations: 1, time: 0, warmupIterations: 0 },
  );
});
