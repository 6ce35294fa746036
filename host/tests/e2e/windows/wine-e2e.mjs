// The Windows program end to end under Wine (run under Xvfb by
// run-wine-e2e.sh), with Linux Chromium as its browser: the page comes from
// the program's loopback server, a bridge call and an event work, the
// sign-in window and the loopback return sign the main window in against the
// reference service, and closing the window ends the program.
//
//   node wine-e2e.mjs <launcher> <wine data folder> <service binary> <database file> <output folder>
//
// <launcher> runs the Windows program under wine64 with its arguments.
// Chromium gets the program's Windows paths as they are, so its profile
// folders are names like "C:\users\…\browser-profile\main" relative to its
// working folder (this script's, set by run-wine-e2e.sh).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { eventsDelivered, mainWindowCalls } from '../bridge-checks.mjs';
import { browserWindows, startBrowserHost } from '../cdp-session.mjs';
import { checkList, expectEqual } from '../checks.mjs';
import { alive } from '../desktop.mjs';
import { startDevService } from '../dev-service.mjs';
import { finishDevSignIn, openSignInWindow } from '../browser-sign-in.mjs';
import { bridgeCall } from '../host-session.mjs';
import { freePort, sleep, waitFor } from '../webdriver.mjs';

const [launcher, wineData, serviceBinary, database, outDir] = process.argv.slice(2);
if (!launcher || !wineData || !serviceBinary || !database || !outDir) {
  console.error(
    'usage: node wine-e2e.mjs <launcher> <wine data folder> <service> <database> <out>',
  );
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });
const { check, fail, summarize } = checkList('wine-e2e');

const SERVICE_PORT = Number(process.env.TALLYHOLD_E2E_PORT ?? 8787);
const SERVICE = `http://127.0.0.1:${SERVICE_PORT}`;
// The program hands a Linux browser the Unix path of its profile folder as
// Wine names it: through the prefix's drive letter link.
const driveC = path.join(process.env.WINEPREFIX, 'drive_c') + '/';
const windowsProfiles =
  path.join(
    process.env.WINEPREFIX,
    'dosdevices',
    'c:',
    path.relative(driveC, wineData),
    'browser-profile',
  ) + '/';
const env = { ...process.env, TALLYHOLD_E2E_PROFILES: windowsProfiles };
const windowsOf = (label) => browserWindows(windowsProfiles + label);

// The page's port is kept per installation: chosen up front so the service
// can be told the page's origin.
const pagePort = await freePort();
fs.rmSync(wineData, { recursive: true, force: true });
fs.mkdirSync(wineData, { recursive: true });
fs.writeFileSync(path.join(wineData, 'browser-port'), `${pagePort}\n`);
const pageOrigin = `http://127.0.0.1:${pagePort}`;

const pathOf = async (session) => new URL(await session.url()).pathname;

let service;
let host;
function abandon(reason) {
  fail(reason, reason);
  host?.kill();
  for (const { pid } of windowsOf('')) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  service?.stop();
  process.exit(summarize());
}
process.on('SIGINT', () => abandon('interrupted'));
process.on('SIGTERM', () => abandon('interrupted'));
setTimeout(() => abandon('the whole test took longer than 5 minutes'), 300000).unref();

try {
  service = await startDevService({
    binary: serviceBinary,
    port: SERVICE_PORT,
    database,
    signIn: ['--dev-signin', '--origin', pageOrigin],
  });
  host = await startBrowserHost(launcher, env);
  const session = host.session;

  await check('the Windows program shows its start page from its loopback server', async () => {
    expectEqual(host.origin, pageOrigin, 'page origin');
    expectEqual(await session.title(), 'BRASK-Tallyhold', 'title');
    expectEqual(
      await session.execute(`return { desktop: window.isDesktopHost, path: location.pathname }`),
      { desktop: true, path: '/login' },
      'page',
    );
    await sleep(500);
    await session.page.screenshot({
      path: path.join(outDir, 'wine-start-page.png'),
    });
    expectEqual(windowsOf('main').length, 1, 'browser processes of the main window');
  });

  await check('a bridge call answers from the Windows program', async () => {
    expectEqual(await bridgeCall(session, 'app.name'), { value: 'BRASK-Tallyhold' }, 'app.name');
    const version = await bridgeCall(session, 'app.version');
    if (typeof version?.value !== 'string' || !/^\d+\.\d+\.\d+/.test(version.value)) {
      throw new Error(`app.version answered ${JSON.stringify(version)}`);
    }
    await mainWindowCalls(session);
  });

  await check('an answer from a background thread reaches the page', async () => {
    // The update check runs on a background thread and posts its answer to
    // the main loop; the test build's endpoint is no HTTPS server, so it fails.
    const answer = await bridgeCall(session, 'update.check');
    if (!answer.error) throw new Error(`update.check answered ${JSON.stringify(answer)}`);
  });

  await check('the sign-in window and the loopback return sign the main window in', async () => {
    const { port } = await openSignInWindow(session, () => windowsOf('oauth'), SERVICE);
    // The Windows program's receiver (Winsock) answers the redirect.
    const token = finishDevSignIn(SERVICE, port, 'pilot.wine@example.com', 'Pilot Wine');
    try {
      await waitFor(async () => (await pathOf(session)) === '/clans', {
        what: 'the main window to move to /clans',
        timeoutMs: 20000,
      });
    } catch (error) {
      const state = await session.execute(
        `return { path: location.pathname, token: localStorage.getItem('th_token') }`,
      );
      throw new Error(`${error.message}; the page: ${JSON.stringify(state)}; ${host.stderr()}`);
    }
    // The program asks the sign-in window to close, but under Wine that
    // browser was started by Wine's launcher, not by the program, and its
    // foreign page has no bridge: the run ends it at the close below.
    expectEqual(await session.execute(`return localStorage.getItem('th_token')`), token, 'token');
    await session.page.screenshot({
      path: path.join(outDir, 'wine-signed-in.png'),
    });
  });

  // Last before the close: it replaces the page's event receiver for good.
  await check('subscribed pages receive events emitted to all', () => eventsDelivered(session));

  await check('closing the window ends the program', async () => {
    const pid = host.pid;
    await session.page.close();
    await waitFor(() => host.exited(), {
      what: 'the program to end',
      timeoutMs: 20000,
    });
    expectEqual(alive(pid), false, 'program');
    await waitFor(() => windowsOf('main').length === 0, {
      what: 'its browser to end',
    });
  });

  await check("without the setting, Edge's App Paths entry names the browser", async () => {
    const key = 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe';
    const reg = (args) => {
      const done = spawnSync(process.env.TALLYHOLD_WINE, ['reg', ...args], { encoding: 'utf8' });
      if (done.status !== 0) throw new Error(`wine reg ${args.join(' ')}: ${done.stderr}`);
    };
    const { TALLYHOLD_BROWSER: named, ...unnamed } = env;
    // Nothing in the registry, nothing named: the program says what it needs.
    const none = spawnSync(launcher, ['--shell=browser'], {
      env: unnamed,
      encoding: 'utf8',
      timeout: 60000,
    });
    if (none.status === 0 || !none.stderr.includes('no browser found: install Microsoft Edge')) {
      throw new Error(`without a browser: status ${none.status}, ${none.stderr}`);
    }
    reg(['add', key, '/ve', '/d', named, '/f']);
    try {
      host = await startBrowserHost(launcher, unnamed);
      expectEqual(
        await bridgeCall(host.session, 'app.name'),
        { value: 'BRASK-Tallyhold' },
        'bridge',
      );
      const size = () => host.session.execute('return [innerWidth, innerHeight].join()');
      await waitFor(async () => (await size()) === '1280,800', {
        what: 'the window to take its inner size of 1280x800',
      }).catch(async (error) => {
        throw new Error(`${error.message}: ${await size()}`);
      });
      const pid = host.pid;
      await host.session.page.close();
      await waitFor(() => host.exited(), { what: 'the program to end', timeoutMs: 20000 });
      expectEqual(alive(pid), false, 'program');
    } finally {
      reg(['delete', key, '/f']);
    }
  });
} catch (error) {
  fail('the run', error);
} finally {
  if (host && !host.exited()) host.kill();
  for (const { pid } of windowsOf('')) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await host?.browser?.close().catch(() => {});
  service?.stop();
}
process.exit(summarize());
