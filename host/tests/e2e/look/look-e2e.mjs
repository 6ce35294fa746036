// The desktop window (WebKitGTK) at its own size, in every theme and in
// Spanish: signed in with a token from the service's development sign-in, it
// shows the clan list, the inventory with its groups open, the add dialog
// after a failed check and the settings page. Layout rules are checked in the
// window itself; every screen is saved as a PNG to compare with Chromium's.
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

// A clan with members, roles and stock of every type, long names included.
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
setTimeout(() => abandon('the whole test took longer than 6 minutes'), 360000).unref();

const js = (body, args = []) => session.execute(body, args);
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
