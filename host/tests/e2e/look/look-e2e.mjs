// The desktop window (WebKitGTK) at its own size, in every theme and in
// Spanish: signed in with a token from the service's development sign-in, it
// shows the clan list, the inventory with its groups open, the add dialog
// after a failed check, the blueprint matrix (with a focused box), the
// crafting queue and the transfers with their forms, and the settings page.
// Layout rules are checked in the window itself, and the matrix's check boxes
// in the screenshot's pixels; every screen is saved as a PNG to compare with
// Chromium's.
//
//   node look-e2e.mjs <host binary> <service binary> <database file> <output folder>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { checkList, expectEqual } from '../checks.mjs';
import { startDevService } from '../dev-service.mjs';
import { spread, windowGeometry, xwindow } from '../desktop.mjs';
import { newSession, sleep, startDriver, waitFor } from '../webdriver.mjs';

const [hostBinary, serviceBinary, database, outDir] = process.argv.slice(2);
if (!hostBinary || !serviceBinary || !database || !outDir) {
  console.error('usage: node look-e2e.mjs <host> <service> <database file> <output folder>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

const SERVICE_PORT = Number(process.env.TALLYHOLD_E2E_PORT ?? 8787);
const SERVICE = `http://127.0.0.1:${SERVICE_PORT}`;
const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'];

const { check, fail, summarize } = checkList('look-e2e');

const startService = () =>
  startDevService({
    binary: serviceBinary,
    port: SERVICE_PORT,
    database,
    logFile: path.join(outDir, 'service.log'),
  });

// A token from the development sign-in, as the sign-in window would bring it.
async function tokenFor(email, name) {
  const form = new URLSearchParams({
    email,
    name,
    redirect: `${SERVICE}/auth/callback`,
  });
  const reply = await fetch(`${SERVICE}/api/v1/auth/dev`, {
    method: 'POST',
    body: form,
    redirect: 'manual',
  });
  const token = new URL(reply.headers.get('location') ?? '', SERVICE).searchParams.get('token');
  if (!token) throw new Error(`development sign-in for ${email} answered ${reply.status}`);
  return token;
}

async function call(token, method, route, body) {
  const reply = await fetch(`${SERVICE}${route}`, {
    method,
    headers: {
      authorization: `Bearer ${token}`,
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`${method} ${route}: ${reply.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

// A clan with members, roles and stock of every type, long names included,
// blueprints owned by one or both members, crafting jobs and transfers in
// every status.
async function seed() {
  const owner = await tokenFor('olga@brask.io', 'Olga Vance');
  const clan = await call(owner, 'POST', '/api/v1/orgs', {
    name: 'Red Hollow Interstellar Traders',
  });
  await call(owner, 'POST', '/api/v1/orgs', { name: 'Dust Runners' });
  const bart = await tokenFor('bart@brask.io', 'Bartholomew Featherstonehaugh');
  await call(bart, 'POST', '/api/v1/orgs/join', { code: clan.join_code });
  const { members } = await call(owner, 'GET', `/api/v1/orgs/${clan.id}/members`);
  const bartId = members.find((m) => m.email === 'bart@brask.io').membership_id;
  const ownId = members.find((m) => m.email === 'olga@brask.io').membership_id;
  await call(owner, 'POST', `/api/v1/orgs/${clan.id}/members/${bartId}/approve`);
  await call(owner, 'PUT', `/api/v1/orgs/${clan.id}/members/${bartId}/roles`, {
    roleKeys: ['minero', 'tesoro'],
  });
  const { materials } = await call(owner, 'GET', '/api/v1/catalog/materials');
  const ore = materials.find((m) => m.material_type === 'mineria_material' && m.uses_cscu);
  const gem = materials.find((m) => m.material_type === 'mineria_gema');
  const salvage = materials.find((m) => m.material_type === 'salvage');
  const add = (body) => call(owner, 'POST', `/api/v1/orgs/${clan.id}/stock`, body);
  for (const [i, place] of ['Port Tressler Orbital Station', 'Area18', 'Lorville'].entries()) {
    await add({
      catalogItemId: ore.id,
      ownerType: i === 1 ? 'user' : 'org',
      ...(i === 1 ? { ownerMembershipId: bartId } : {}),
      quantity: 0,
      scu: 12.5 + i,
      cscu: (12.5 + i) * 100,
      quality: 500 + 125 * i,
      locationName: place,
    });
  }
  await add({
    catalogItemId: gem.id,
    ownerType: 'user',
    ownerMembershipId: bartId,
    quantity: 7,
    quality: 640,
    locationName: 'Everus Harbor',
  });
  await add({
    catalogItemId: salvage.id,
    ownerType: 'org',
    quantity: 0,
    scu: 1234567,
    quality: 0,
    locationName: 'Port Tressler Orbital Station',
  });

  const org = `/api/v1/orgs/${clan.id}`;
  const { blueprints } = await call(owner, 'GET', `${org}/blueprints`);
  for (const [index, membershipId] of [
    [0, ownId],
    [0, bartId],
    [2, bartId],
    [5, ownId],
  ]) {
    await call(owner, 'PUT', `${org}/blueprints/${blueprints[index].id}`, {
      owned: true,
      membershipId,
    });
  }

  const queue = async (text, body, steps) => {
    const { recipes } = await call(owner, 'GET', `/api/v1/recipes?q=${text}`);
    if (recipes.length === 0) throw new Error(`the service has no recipe for "${text}"`);
    const job = await call(owner, 'POST', `${org}/craft-jobs`, {
      recipeId: recipes[0].id,
      ...body,
    });
    for (const step of steps) await call(owner, 'POST', `${org}/craft-jobs/${job.id}/${step}`);
  };
  await queue('medpen', { outputOwnerType: 'user', quantity: 4 }, ['cancel']);
  await queue('stims', { outputOwnerType: 'org', quantity: 12 }, ['advance', 'advance']);
  await queue('hydrogen', { outputOwnerType: 'user', quantity: 1 }, ['advance']);
  await queue('plat', { outputOwnerType: 'org', quantity: 2, locationName: 'Area18' }, []);

  // Bart offers the clan part of his ore at Area18; the owner settles.
  const propose = (token, body) =>
    call(token, 'POST', `${org}/transfers`, { catalogItemId: ore.id, ...body });
  const fromBart = { fromOwnerType: 'user', toOwnerType: 'org', quality: 625 };
  const withdrawn = await propose(bart, { ...fromBart, scu: 0.5 });
  await call(bart, 'POST', `${org}/transfers/${withdrawn.id}/reject`);
  const refused = await propose(bart, { ...fromBart, scu: 1 });
  await call(owner, 'POST', `${org}/transfers/${refused.id}/reject`);
  const taken = await propose(bart, {
    ...fromBart,
    scu: 2.5,
    toLocationName: 'Lorville',
  });
  await call(owner, 'POST', `${org}/transfers/${taken.id}/accept`);
  await propose(owner, {
    fromOwnerType: 'org',
    toOwnerType: 'user',
    toOwnerMembershipId: bartId,
    scu: 3,
    quality: 500,
    toLocationName: 'Port Tressler Orbital Station',
  });
  return { owner, orgId: clan.id };
}

let mainWindow;
function screenshot(name) {
  const file = path.join(outDir, `${name}.png`);
  const whole = path.join(outDir, '.screen.png');
  execFileSync('import', ['-window', 'root', whole]);
  const g = windowGeometry(mainWindow);
  execFileSync('convert', [
    whole,
    '-crop',
    `${g.width}x${g.height}+${g.x}+${g.y}`,
    '+repage',
    file,
  ]);
  fs.rmSync(whole);
  const value = spread(file);
  if (!(value > 0.01)) throw new Error(`${name}: the window shows an empty page (spread ${value})`);
  return file;
}

// The most frequent colour of `area` (window pixels) in a screenshot, as [r, g, b].
function commonColour(file, area) {
  const out = execFileSync('convert', [
    file,
    '-crop',
    `${area.width}x${area.height}+${area.x}+${area.y}`,
    '+repage',
    '-alpha',
    'off',
    '-depth',
    '8',
    '-format',
    '%c',
    'histogram:info:-',
  ]).toString();
  let best = { count: 0, rgb: null };
  for (const line of out.split('\n')) {
    const m = line.match(/^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)/);
    if (m && Number(m[1]) > best.count)
      best = { count: Number(m[1]), rgb: m.slice(2, 5).map(Number) };
  }
  if (!best.rgb) throw new Error(`no colours read from ${file}`);
  return best.rgb;
}

// Colours a few steps apart still match: scan lines and blending shift them slightly.
function expectColour(actual, expected, what) {
  if (actual.some((c, i) => Math.abs(c - expected[i]) > 24)) {
    throw new Error(`${what}: expected about rgb(${expected}), got rgb(${actual})`);
  }
}

const rgbOf = (text) =>
  text
    .match(/[\d.]+/g)
    .slice(0, 3)
    .map(Number);
const rectArea = (r, grow = 0) => ({
  x: Math.round(r.x) - grow,
  y: Math.round(r.y) - grow,
  width: Math.round(r.width) + 2 * grow,
  height: Math.round(r.height) + 2 * grow,
});

let service;
let driver;
let session;
function abandon(reason) {
  fail(reason, reason);
  driver?.stop();
  service?.stop();
  process.exit(summarize());
}
process.on('SIGINT', () => abandon('interrupted'));
process.on('SIGTERM', () => abandon('interrupted'));
setTimeout(() => abandon('the whole test took longer than 15 minutes'), 900000).unref();

const js = (body, args = []) => session.execute(body, args);
// Types into the first element `selector` finds, as keys a user presses.
async function type(selector, text) {
  const element = await session.findElement(selector);
  const id = Object.values(element)[0];
  const reply = await fetch(`${driver.url}/session/${session.id}/element/${id}/value`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ text }),
  });
  if (!reply.ok) throw new Error(`typing into ${selector}: ${reply.status} ${await reply.text()}`);
}
// The tops of the elements `selector` finds, rounded; one value when they share a line.
const tops = (selector) =>
  js(
    `return [...new Set([...document.querySelectorAll(arguments[0])].map((e) => Math.round(e.getBoundingClientRect().top)))]`,
    [selector],
  );
// The list panel shows its table without scrolling sideways, each status badge on one line.
async function expectListFits(what) {
  const fit = await js(`
    const panel = document.querySelector('.list-panel');
    const badges = [...panel.querySelectorAll('td .badge')];
    return {
      overflow: panel.scrollWidth - panel.clientWidth,
      badgeHeights: [...new Set(badges.map((b) => Math.round(b.getBoundingClientRect().height)))].length,
      rows: panel.querySelectorAll('tbody tr').length,
    };`);
  expectEqual(
    fit.overflow <= 0,
    true,
    `${what}: the table is ${fit.overflow} px wider than its panel`,
  );
  expectEqual(fit.badgeHeights, 1, `${what}: status badge heights`);
  expectEqual(fit.rows, 4, `${what}: rows`);
  // A wrapped button starts below the bottom of the row's first one.
  const actionRows = await js(`
    return [...document.querySelectorAll('.list-panel tbody tr')].filter((row) => {
      const [first, ...rest] = [...row.querySelectorAll('td:last-child .btn')].map((b) => b.getBoundingClientRect());
      return rest.some((b) => b.top >= first.bottom);
    }).length`);
  expectEqual(actionRows, 0, `${what}: rows whose action buttons wrap`);
}
async function present(selector) {
  try {
    await waitFor(() => js('return !!document.querySelector(arguments[0])', [selector]), {
      what: selector,
      timeoutMs: 20000,
    });
  } catch (error) {
    const where = await js('return location.href + " | " + document.body.innerText.slice(0, 300)');
    throw new Error(`${error.message} (at ${where})`);
  }
}
// Paints land a moment after the page settles; fonts and animations first.
async function settled() {
  await waitFor(
    () =>
      js(`return document.fonts.status === 'loaded' &&
        document.getAnimations().every((a) => a.playState !== 'running')`),
    { what: 'fonts and animations to settle' },
  );
  await sleep(400);
}

try {
  service = await startService();
  const { owner, orgId } = await seed();
  driver = await startDriver();
  session = await newSession(driver, hostBinary, ['--automation']);
  await waitFor(async () => (await js('return document.readyState')) === 'complete', {
    what: 'the start page',
  });
  mainWindow = await waitFor(() => xwindow('BRASK-Tallyhold'), {
    what: 'the main window',
  });

  await check('the main window opens at its own size, 1280x800', async () => {
    const g = windowGeometry(mainWindow);
    expectEqual([g.width, g.height], [1280, 800], 'main window size');
  });

  // Signed in as the sign-in window would leave it: the token in the window's storage.
  await js(`localStorage.setItem('th_token', arguments[0])`, [owner]);

  for (const [theme, language] of [
    ...THEMES.map((t) => [t, 'en']),
    ...THEMES.map((t) => [t, 'es']),
  ]) {
    const name = (screen) => `${theme}-${language}-${screen}`;
    await js(
      `localStorage.setItem('th_theme', arguments[0]); localStorage.setItem('th_lang', arguments[1])`,
      [theme, language],
    );

    await check(`${theme}, ${language}: clan list`, async () => {
      await session.navigate('tallyhold://app/clans');
      await present('.clan + .clan');
      await settled();
      const footers = await js(
        `return [...document.querySelectorAll('.clans-grid .clan .cf')].map((f) => Math.round(f.getBoundingClientRect().top))`,
      );
      expectEqual(new Set(footers).size, 1, `clan card footer tops ${footers}`);
      screenshot(name('clans'));
    });

    await check(`${theme}, ${language}: inventory with its groups open`, async () => {
      await session.navigate(`tallyhold://app/clan/${orgId}/inventory`);
      await present('table.itable tr.irow');
      await settled();
      const filters = await js(`
        const search = document.querySelector('.inventory .ifield input[type="search"]').getBoundingClientRect();
        const selects = [...document.querySelectorAll('.inventory .ifield select')];
        const captions = [...document.querySelectorAll('.inventory .inv-row .ifield > :first-child')];
        return {
          heights: selects.map((s) => Math.round(s.getBoundingClientRect().height - search.height)),
          appearance: selects.map((s) => getComputedStyle(s).appearance),
          captions: new Set(captions.map((c) => Math.round(c.getBoundingClientRect().top))).size,
        };`);
      expectEqual(filters.heights, [0, 0, 0], 'select heights less the search field height');
      expectEqual(filters.appearance, ['none', 'none', 'none'], 'select appearance');
      expectEqual(filters.captions, 1, 'filter caption lines');
      const before = await js(
        `return [...document.querySelectorAll('table.itable thead th')].map((th) => Math.round(th.getBoundingClientRect().left))`,
      );
      // One mark at a time: each click re-renders the rows below it.
      await js(`return (async () => {
        for (let mark = document.querySelector('.twirl:not(.open)'); mark;
             mark = document.querySelector('.twirl:not(.open)')) {
          mark.click();
          await new Promise((r) => setTimeout(r, 20));
        }
      })()`);
      await present('tr.irow.leaf');
      await js(`document.querySelector('tr.irow.leaf').click()`);
      await settled();
      const after = await js(
        `return [...document.querySelectorAll('table.itable thead th')].map((th) => Math.round(th.getBoundingClientRect().left))`,
      );
      expectEqual(after, before, 'column edges after opening every group');
      const heights = await js(
        `return [...new Set([...document.querySelectorAll('tr.irow')].map((r) => Math.round(r.getBoundingClientRect().height)))]`,
      );
      expectEqual(heights.length, 1, `row heights ${heights}`);
      screenshot(name('inventory-open'));
    });

    await check(`${theme}, ${language}: the add dialog after a failed check`, async () => {
      await js(`document.querySelector('.inv-row.actions .btn').click()`);
      await present('.modal-box form button[type="submit"]');
      await js(`document.querySelector('.modal-box form button[type="submit"]').click()`);
      await present('.modal-box .form-err');
      await settled();
      const fits = await js(`
        const box = document.querySelector('.modal-box').getBoundingClientRect();
        return [...document.querySelectorAll('.modal-box .form-actions .btn, .modal-box .form-err')]
          .every((el) => el.getBoundingClientRect().bottom <= Math.min(innerHeight, box.bottom));`);
      expectEqual(fits, true, 'failure line and buttons inside the dialog and the window');
      screenshot(name('add-error'));
    });

    await check(`${theme}, ${language}: blueprint matrix in the theme's colours`, async () => {
      await session.navigate(`tallyhold://app/clan/${orgId}/blueprints`);
      await present('table.btable tbody tr.irow input:checked');
      await settled();
      const page = await js(`
        const probe = document.createElement('span');
        probe.style.color = 'var(--cyan)';
        document.body.append(probe);
        const accent = getComputedStyle(probe).color;
        probe.remove();
        const rect = (el) => el.getBoundingClientRect().toJSON();
        const boxes = [...document.querySelectorAll('.btable tbody input[type="checkbox"]')];
        const blank = boxes.find((b) => !b.checked);
        return {
          view: [innerWidth, innerHeight],
          accent,
          ticked: rect(boxes.find((b) => b.checked)),
          blank: rect(blank),
          cell: rect(blank.closest('td')),
          rowHeights: [...new Set([...document.querySelectorAll('.btable tbody tr')].map((r) => Math.round(r.getBoundingClientRect().height)))],
          memberWidths: [...new Set([...document.querySelectorAll('.btable th.bp-own')].map((h) => Math.round(h.getBoundingClientRect().width)))],
        };`);
      const g = windowGeometry(mainWindow);
      // Window pixels and page pixels coincide: the web view fills the window.
      expectEqual(page.view, [g.width, g.height], 'page size');
      expectEqual(page.rowHeights.length, 1, `row heights ${page.rowHeights}`);
      expectEqual(page.memberWidths, [64], 'member column widths');
      const file = screenshot(name('blueprints'));
      const accent = rgbOf(page.accent);
      expectColour(commonColour(file, rectArea(page.ticked)), accent, 'a ticked box');
      // The empty box: an accent edge round the cell's own colour, not a white square.
      const edge = rectArea(page.blank);
      expectColour(commonColour(file, { ...edge, height: 1 }), accent, "an empty box's top edge");
      expectColour(
        commonColour(file, { ...edge, x: edge.x + edge.width - 1, width: 1 }),
        accent,
        "an empty box's right edge",
      );
      const cellBeside = {
        x: Math.round(page.cell.x) + 3,
        y: edge.y,
        width: Math.max(2, edge.x - Math.round(page.cell.x) - 8),
        height: edge.height,
      };
      expectColour(
        commonColour(file, rectArea(page.blank, -3)),
        commonColour(file, cellBeside),
        "an empty box's inside against its cell",
      );
    });

    await check(`${theme}, ${language}: a focused check box shows its ring`, async () => {
      const box = await js(`
        const box = [...document.querySelectorAll('.btable tbody input[type="checkbox"]')].find((b) => !b.checked);
        box.focus();
        return { visible: box.matches(':focus-visible'), rect: box.getBoundingClientRect().toJSON() };`);
      await sleep(200);
      expectEqual(box.visible, true, 'the box matches :focus-visible');
      const file = screenshot(name('blueprints-focus'));
      const accent = await js(`
        const probe = document.createElement('span');
        probe.style.color = 'var(--cyan)';
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;`);
      const edge = rectArea(box.rect);
      // The ring runs 2 to 4 px outside the box, above it as below it.
      for (const [where, y] of [
        ['above', edge.y - 4],
        ['below', edge.y + edge.height + 2],
      ]) {
        expectColour(
          commonColour(file, { x: edge.x, y, width: edge.width, height: 2 }),
          rgbOf(accent),
          `the focus ring ${where} the box`,
        );
      }
    });

    // A list page as it opens, then its form with the first search result picked.
    const listThenPick = async (page, search) => {
      await session.navigate(`tallyhold://app/clan/${orgId}/${page}`);
      await present('.list-panel tbody tr .badge');
      await settled();
      screenshot(name(page));
      await expectListFits(page);
      await js(`document.querySelector('.page-h .btn').click()`);
      await present('.panel .form-row input[type="text"]');
      await type('.panel .form-row input[type="text"]', search);
      await present('.cat-result');
      await js(`document.querySelector('.cat-result').click()`);
    };

    await check(`${theme}, ${language}: crafting queue and its form`, async () => {
      await listThenPick('crafting', 'plat');
      await present('.picked .tag');
      await settled();
      expectEqual(
        (await tops('.panel .grid4 > .form-row')).length,
        1,
        'quantity and place on one line',
      );
      screenshot(name('crafting-form'));
    });

    await check(`${theme}, ${language}: transfers and the proposal form`, async () => {
      await listThenPick('transfers', 'co');
      await present('.seg2');
      // The destination: a member, which adds the member choice.
      await js(`document.querySelectorAll('.seg2')[1].querySelectorAll('button')[1].click()`);
      await present('.panel select');
      await type('.panel input[placeholder="Hangar · Area18"]', 'Hangar · Area18');
      await settled();
      expectEqual((await tops('.panel .seg2')).length, 1, 'the two switches on one line');
      const amountRows = await js(`
        const grids = document.querySelectorAll('.panel .grid4');
        return new Set([...grids[grids.length - 1].children].map((f) => Math.round(f.getBoundingClientRect().top))).size`);
      expectEqual(amountRows, 1, 'amount fields on one line');
      screenshot(name('transfers-form'));
    });

    await check(`${theme}, ${language}: settings`, async () => {
      await session.navigate('tallyhold://app/settings');
      await present('.opt');
      await settled();
      const rows = await js(
        `return [...document.querySelectorAll('.optrow .opt')].map((o) => Math.round(o.getBoundingClientRect().top))`,
      );
      expectEqual(new Set(rows).size, 2, `theme option rows ${rows}`);
      screenshot(name('settings'));
    });
  }
} catch (error) {
  fail('set-up', `could not run the look test: ${error.message}\n${driver?.stderr() ?? ''}`);
} finally {
  await session?.close();
  driver?.stop();
  service?.stop();
}

process.exit(summarize());
