// Figures for the inventory in Chromium: from a keystroke in the search field
// to the updated table, with 10,000 generated stock rows, collapsed and with
// every group open. Needs the service and a built interface, as the browser
// tests do:
//   cd ui && TALLYHOLD_E2E_PORT=8796 TALLYHOLD_SERVICE_BIN=… TALLYHOLD_UI_DIST=… \
//     npx vitest bench --run --config vitest.e2e.config.ts pages/inventory/inventory-browser.bench.ts
import { afterAll, beforeAll, bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { apiAs, newPage, signIn, startService, stopService } from '../../e2e/harness';
import { generatedStock } from './generated-stock';

const ROWS = 10_000;
let page: Page;

/** Types one character into the search field and waits for the next painted frame. */
function keystroke(p: Page, text: string): Promise<number> {
  return p.evaluate(async (value) => {
    const input = document.querySelector<HTMLInputElement>('input[type="search"]');
    if (!input) throw new Error('no search field');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
    const start = performance.now();
    setValue?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return performance.now() - start;
  }, text);
}

async function openAllGroups(p: Page) {
  await p.evaluate(() => {
    for (;;) {
      const closed = document.querySelectorAll<HTMLElement>('.twirl:not(.open)');
      if (closed.length === 0) return;
      closed.forEach((mark) => mark.click());
    }
  });
}

const printed: string[] = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];

async function measure(label: string, texts: string[]) {
  const times: number[] = [];
  for (const text of texts) times.push(await keystroke(page, text));
  const rows = await page.locator('tr.irow').count();
  printed.push(
    `${label}: median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms over ${times.length} keystrokes (${rows} table rows at the end)`,
  );
}

beforeAll(async () => {
  await startService();
  const owner = await apiAs('bench@brask.io', 'Bench');
  const clan = await owner.request<{ id: string }>('POST', '/api/v1/orgs', { name: 'Bench Clan' });
  page = await newPage();
  const stock = JSON.stringify({ stock: generatedStock(ROWS) });
  await page.route('**/api/v1/orgs/*/stock', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: stock }),
  );
  await signIn(page, 'bench@brask.io', 'Bench');
  await page.goto(`/clan/${clan.id}/inventory`);
  await page.locator('tr.irow').first().waitFor({ timeout: 60_000 });
}, 180_000);

afterAll(async () => {
  await stopService();
  console.log(`\nInventory in Chromium, ${ROWS} rows\n${printed.join('\n')}\n`);
});

describe(`search keystrokes with ${ROWS} rows`, () => {
  bench(
    'collapsed',
    async () => {
      await measure('collapsed', ['i', 'iu', 'ium', 'iu', 'i', '', 'a', '']);
    },
    { iterations: 3, time: 0, warmupIterations: 0 },
  );
  bench(
    'every group open',
    async () => {
      await openAllGroups(page);
      await measure('every group open', ['t', 'ti', 't', '', 'q', '']);
    },
    { iterations: 3, time: 0, warmupIterations: 0 },
  );
});
