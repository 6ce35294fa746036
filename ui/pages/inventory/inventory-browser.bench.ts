// Figures for the inventory in Chromium: from a keystroke in the search field
// to the updated table, with 10,000 generated stock rows, collapsed and with
// every group open. Needs the service and a built interface, as the browser
// tests do:
//   cd ui && TALLYHOLD_E2E_PORT=8796 TALLYHOLD_SERVICE_BIN=… TALLYHOLD_UI_DIST=… \
//     npx vitest bench --run --config vitest.e2e.config.ts pages/inventory/inventory-browser.bench.ts
import { afterAll, beforeAll, bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { apiAs, newPage, signIn, startService, stopService } from '../../e2e/harness';
import { median, searchKeystroke } from '../../e2e/paint-timing';
import { generatedStock } from '../../test/generated-stock';

const ROWS = 10_000;
let page: Page;

/** Rows the table holds, rendered or not (the header row aside). */
async function tableRows(p: Page): Promise<number> {
  return Number(await p.locator('table.itable').getAttribute('aria-rowcount')) - 1;
}

/** Opens every group by its disclosure mark, as many clicks as a user would need. */
async function openAllGroups(p: Page) {
  const start = Date.now();
  const clicks = await p.evaluate(async () => {
    const settle = () => new Promise((done) => setTimeout(done, 0));
    let count = 0;
    const deadline = performance.now() + 120_000;
    while (performance.now() < deadline) {
      const closed = document.querySelector<HTMLElement>('.twirl:not(.open)');
      if (closed) {
        closed.click();
        count += 1;
        // React applies a click's update in a task of its own; let it land.
        await settle();
        continue;
      }
      // Long tables render only the rows near the view: scroll on to reach the rest.
      const rows = document.querySelectorAll('tr.irow');
      const last = rows[rows.length - 1];
      last?.scrollIntoView({ block: 'end' });
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      const after = document.querySelectorAll('tr.irow');
      if (!document.querySelector('.twirl:not(.open)') && after[after.length - 1] === last) break;
    }
    document.querySelector('tr.irow')?.scrollIntoView();
    return count;
  });
  const ms = Date.now() - start;
  console.log(
    `opening groups: ${clicks} clicks in ${ms} ms (${(ms / Math.max(1, clicks)).toFixed(1)} ms each), ${await tableRows(p)} rows`,
  );
}

async function measure(label: string, texts: string[]) {
  const times: number[] = [];
  for (const text of texts) times.push((await searchKeystroke(page, text)).total);
  const rows = await tableRows(page);
  console.log(
    `${label}: median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms over ${times.length} keystrokes (${rows} table rows at the end)`,
  );
}

beforeAll(async () => {
  await startService();
  const owner = await apiAs('bench@brask.io', 'Bench');
  const clan = await owner.request<{ id: string }>('POST', '/api/v1/orgs', { name: 'Bench Clan' });
  page = await newPage();
  // Eleven quality steps keep the number of groups to open within reach.
  const stock = JSON.stringify({ stock: generatedStock(ROWS, 11) });
  await page.route('**/api/v1/orgs/*/stock', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: stock }),
  );
  await signIn(page, 'bench@brask.io', 'Bench');
  await page.goto(`/clan/${clan.id}/inventory`);
  await page.locator('tr.irow').first().waitFor({ timeout: 60_000 });
}, 180_000);

afterAll(async () => {
  await stopService();
});

describe(`search keystrokes with ${ROWS} rows`, () => {
  bench(
    'collapsed',
    async () => {
      await measure('collapsed', ['i', 'iu', 'ium', 'iu', 'i', '', 'a', '']);
    },
    { iterations: 2, time: 0, warmupIterations: 0 },
  );
  bench(
    'every group open',
    async () => {
      await openAllGroups(page);
      await measure('every group open', ['t', 'ti', 't', '', 'q', '']);
    },
    { iterations: 2, time: 0, warmupIterations: 0 },
  );
});
