// End-to-end checks of the desktop host in a real window (run under Xvfb by
// run-host-e2e.sh): start page, deep routes, assets, window geometry, the
// bridge's permission rules and stored settings across a restart.
//
//   node host-e2e.mjs <brask-tallyhold binary> <output folder>
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  assetsServed,
  deepRouteServed,
  eventsDelivered,
  framesPosted,
  mainWindowCalls,
} from './bridge-checks.mjs';
import { checkList, expectEqual } from './checks.mjs';
import { alive, hostPid, spread, windowGeometry, xwindow } from './desktop.mjs';
import { bridgeCall } from './host-session.mjs';
import { newSession, sleep, startDriver, waitFor } from './webdriver.mjs';

const [binary, outDir] = process.argv.slice(2);
if (!binary || !outDir) {
  console.error('usage: node host-e2e.mjs <binary> <output folder>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

const { check, fail, summarize } = checkList('host-e2e');

// A foreign origin: pages that try the bridge and report what happened.
const reports = [];
const requests = [];
const probePage = `<!doctype html><title>probe</title><script>
  const params = new URLSearchParams(location.search);
  const report = (outcome) => {
    fetch('/report?' + new URLSearchParams({ from: params.get('from'), outcome }));
    try { parent.postMessage('probe:' + params.get('from') + ':' + outcome, '*'); } catch {}
    window.probeOutcome = outcome;
  };
  const marker = 'marker=' + String(window.isDesktopHost);
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallyhold;
  if (!handler) report('no-bridge;' + marker);
  else handler.postMessage({ cmd: params.get('cmd') || 'app.name', args: {} }).then(
    (value) => report('resolved:' + JSON.stringify(value) + ';' + marker),
    (error) => report('rejected:' + (error && error.message) + ';' + marker));
</script>`;
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  requests.push(url.pathname + url.search);
  if (url.pathname === '/report') {
    reports.push({ from: url.searchParams.get('from'), outcome: url.searchParams.get('outcome') });
    response.writeHead(204, { 'access-control-allow-origin': '*' }).end();
    return;
  }
  response.writeHead(200, { 'content-type': 'text/html' }).end(probePage);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const foreign = `http://127.0.0.1:${server.address().port}`;
const reportFrom = (from) => reports.find((r) => r.from === from)?.outcome;

// Live WebKit web processes started by the host.
function webProcesses(pid) {
  const out = spawnSync('ps', ['-o', 'pid=,stat=,comm=', '--ppid', String(pid)]).stdout.toString();
  return out
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter(([, stat, comm]) => comm && comm.startsWith('WebKitWebProces') && !stat.startsWith('Z'))
    .map(([child]) => Number(child));
}

// The save dialog answers from this folder: a test build takes the answer
// from TALLYHOLD_TEST_SAVE_PATH, as the toolkit's dialog cannot be driven.
const saveFolder = path.join(outDir, 'saved');
fs.rmSync(saveFolder, { recursive: true, force: true });
fs.mkdirSync(saveFolder, { recursive: true });
const driver = await startDriver({
  env: { ...process.env, TALLYHOLD_TEST_SAVE_PATH: `${saveFolder}/` },
});
let session;
try {
  session = await newSession(driver, binary, ['--automation']);

  await check('the start page renders with its title, root and theme', async () => {
    await waitFor(
      async () => (await session.execute('return document.readyState')) === 'complete',
      {
        what: 'the page to load',
      },
    );
    expectEqual(await session.title(), 'BRASK-Tallyhold', 'title');
    const page = await session.execute(
      `return { theme: document.documentElement.dataset.theme, lang: document.documentElement.lang,
                root: !!document.getElementById('root'), desktop: window.isDesktopHost,
                origin: location.origin }`,
    );
    expectEqual(
      page,
      { theme: 'neon', lang: 'en', root: true, desktop: true, origin: 'tallyhold://app' },
      'page',
    );
    await waitFor(
      async () => session.execute(`return document.getElementById('root').childElementCount > 0`),
      {
        what: 'the interface to render into #root',
      },
    );
    await sleep(500);
    // What the X server shows, cut to the window. (WebKit's own snapshot waits
    // for a new frame, which a page painted without GPU compositing does not
    // send once it is still.)
    const screen = path.join(outDir, 'screen.png');
    execFileSync('import', ['-window', 'root', screen]);
    const area = windowGeometry(xwindow('BRASK-Tallyhold'));
    execFileSync('convert', [
      screen,
      '-crop',
      `${area.width}x${area.height}+${area.x}+${area.y}`,
      '+repage',
      path.join(outDir, 'start-page.png'),
    ]);
    const value = spread(screen, area);
    if (!(value > 0.01)) throw new Error(`screenshot looks blank (spread ${value})`);
  });

  await check('the main window is 1280x800, centred, with a 960x600 minimum', async () => {
    const id = xwindow('BRASK-Tallyhold');
    if (!id) throw new Error('no visible window titled BRASK-Tallyhold');
    const geometry = windowGeometry(id);
    expectEqual([geometry.width, geometry.height], [1280, 800], 'inner size');
    const screen = execFileSync('xwininfo', ['-root']).toString();
    const screenWidth = Number(screen.match(/Width:\s+(\d+)/)[1]);
    const screenHeight = Number(screen.match(/Height:\s+(\d+)/)[1]);
    expectEqual(
      [geometry.x, geometry.y],
      [(screenWidth - 1280) / 2, (screenHeight - 800) / 2],
      'position',
    );
    const hints = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS']).toString();
    if (!/minimum size: 960 by 600/.test(hints)) throw new Error(`size hints: ${hints}`);
    if (/maximum size/.test(hints)) throw new Error(`a maximum size is set: ${hints}`);
  });

  await check('a deep route loaded directly gets the start page', () =>
    deepRouteServed(session, 'tallyhold://app/clan/x/inventory'),
  );

  await check('assets are served decompressed with their content types', () =>
    assetsServed(session),
  );

  await check('the main window page may call the host; unknown commands are rejected', async () => {
    await session.navigate('tallyhold://app/');
    await mainWindowCalls(session);
  });

  await check('the main window saves a file where the dialog says, whole', async () => {
    const content = '\uFEFFid,item\r\n1,"Dépôt, raw"\r\n';
    const saved = await bridgeCall(session, 'dialog.save', {
      suggestedName: 'Red-Fleet-stock-2026-12-17.csv',
      content,
    });
    const file = path.join(saveFolder, 'Red-Fleet-stock-2026-12-17.csv');
    expectEqual(saved, { value: { saved: true, path: file } }, 'dialog.save');
    expectEqual(fs.readFileSync(file).equals(Buffer.from(content, 'utf8')), true, 'bytes');
    expectEqual(fs.readdirSync(saveFolder), ['Red-Fleet-stock-2026-12-17.csv'], 'folder');
    expectEqual(
      await bridgeCall(session, 'dialog.save', { suggestedName: '../x.csv', content }),
      { error: 'not a file name: ../x.csv' },
      'a name with a folder',
    );
  });

  await check('subscribed pages receive events emitted to all', () => eventsDelivered(session));

  await check('a foreign page in the main window gets no call', async () => {
    await session.navigate(`${foreign}/probe.html?from=main-top&cmd=oauth_loopback`);
    const outcome = await waitFor(() => reportFrom('main-top'), { what: 'the probe page' });
    expectEqual(outcome, 'rejected:this page may not call the host;marker=true', 'outcome');
    await session.navigate(`${foreign}/probe.html?from=main-save&cmd=dialog.save`);
    const save = await waitFor(() => reportFrom('main-save'), { what: 'the save probe' });
    expectEqual(save, 'rejected:this page may not call the host;marker=true', 'dialog.save');
    await session.navigate('tallyhold://app/');
  });

  await check('foreign frames in the main window are not loaded; our own are', async () => {
    const messages = await framesPosted(
      session,
      [
        `${foreign}/probe.html?from=http-frame&cmd=app.name`,
        `data:text/html,${encodeURIComponent(probePage.replace("params.get('from')", "'data-frame'").replace("params.get('from')", "'data-frame'"))}`,
        'tallyhold://app/index.html?own-frame',
      ],
      // WebKit asks for the foreign frame, then keeps it from loading.
      () => requests.some((r) => r.includes('from=http-frame')),
    );
    if (reportFrom('http-frame')) throw new Error(`foreign frame ran: ${reportFrom('http-frame')}`);
    if (messages.length) throw new Error(`a frame ran: ${messages.join(', ')}`);
  });

  await check('the sign-in window gets no call, and its label cannot be taken twice', async () => {
    await session.navigate('tallyhold://app/');
    const options = {
      label: 'oauth',
      url: `${foreign}/probe.html?from=oauth&cmd=process.restart`,
      title: 'Sign in with Google',
      width: 480,
      height: 660,
      center: true,
      resizable: false,
      userAgent:
        'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36',
    };
    const pid = hostPid(driver, binary);
    expectEqual(
      await bridgeCall(session, 'window.create', options),
      { value: null },
      'first window.create',
    );
    const outcome = await waitFor(() => reportFrom('oauth'), { what: 'the sign-in window page' });
    expectEqual(
      outcome,
      'rejected:this page may not call the host;marker=true',
      'sign-in window call',
    );
    const again = await bridgeCall(session, 'window.create', {
      ...options,
      url: `${foreign}/probe.html?from=second`,
    });
    expectEqual(
      again,
      { error: 'a window labelled "oauth" already exists' },
      'second window.create',
    );
    await sleep(500);
    if (reportFrom('second')) throw new Error('the existing window was navigated');
    const id = xwindow('Sign in with Google');
    if (!id) throw new Error('the sign-in window is gone');
    const geometry = windowGeometry(id);
    expectEqual([geometry.width, geometry.height], [480, 660], 'sign-in size');
    if (!alive(pid) || hostPid(driver, binary) !== pid) throw new Error('the host restarted');
  });

  await check('a restart asked by the main window starts the program again', async () => {
    const pid = hostPid(driver, binary);
    const before = webProcesses(pid);
    await session.execute(
      `setTimeout(() => window.webkit.messageHandlers.tallyhold.postMessage({ cmd: 'process.restart', args: {} }), 100)`,
    );
    // The process replaces itself: same id, fresh web processes, a main window again.
    await waitFor(
      () =>
        webProcesses(pid).some((child) => !before.includes(child)) && xwindow('BRASK-Tallyhold'),
      {
        what: 'the restarted main window',
      },
    );
    if (!alive(pid)) throw new Error('the host is gone instead of restarted');
    process.kill(pid, 'SIGTERM');
    await waitFor(() => !alive(pid), { what: 'the restarted host to end' });
    await session.close();
    session = await newSession(driver, binary, ['--automation']);
  });

  await check(
    'the loopback receiver hands the token to the page and closes the sign-in window',
    async () => {
      const port = await bridgeCall(session, 'oauth_loopback');
      if (!Number.isInteger(port.value) || port.value < 1 || port.value > 65535) {
        throw new Error(`oauth_loopback gave ${JSON.stringify(port)}`);
      }
      const listened = await session.executeAsync(
        `const done = arguments[0];
       window.tokens = [];
       // Kept even when the interface installs its own receiver (it does at each host call,
       // such as the update check at start).
       Object.defineProperty(window, '__TALLYHOLD_BRIDGE__', { configurable: true, set() {},
         get: () => ({ deliverEvent: (id, message) => tokens.push(message.payload) }) });
       window.webkit.messageHandlers.tallyhold.postMessage({ cmd: 'event.listen', args: { event: 'oauth-token' } })
         .then(() => done(true), (e) => done(String(e)));`,
      );
      expectEqual(listened, true, 'event.listen');
      // Stands in for the service's final redirect inside the sign-in window.
      const opened = await bridgeCall(session, 'window.create', {
        label: 'oauth',
        url: `http://127.0.0.1:${port.value}/callback?token=e2e%2Btoken==`,
        title: 'Sign in with Google',
        width: 480,
        height: 660,
        resizable: false,
      });
      expectEqual(opened, { value: null }, 'window.create');
      await waitFor(async () => (await session.execute('return tokens.length')) > 0, {
        what: 'the oauth-token event',
      });
      expectEqual(await session.execute('return tokens'), ['e2e%2Btoken=='], 'tokens');
      await waitFor(() => !xwindow('Sign in with Google'), { what: 'the sign-in window to close' });
      // The receiver served its one connection and is gone.
      const again = await session.executeAsync(
        `const done = arguments[1];
       fetch('http://127.0.0.1:' + arguments[0] + '/callback?token=x').then(() => done('answered'), () => done('refused'));`,
        [port.value],
      );
      expectEqual(again, 'refused', 'second connection');
    },
  );

  let stored;
  await check('stored settings survive closing the host with SIGTERM', async () => {
    stored = `kept-${Date.now()}`;
    await session.execute(`localStorage.setItem('th-e2e-probe', arguments[0])`, [stored]);
    const pid = hostPid(driver, binary);
    process.kill(pid, 'SIGTERM');
    await waitFor(() => !alive(pid), { what: 'the host to end after SIGTERM' });
    await session.close();
    session = await newSession(driver, binary, ['--automation']);
    await waitFor(
      async () => (await session.execute('return document.readyState')) === 'complete',
      {
        what: 'the restarted host',
      },
    );
    expectEqual(
      await session.execute(`return localStorage.getItem('th-e2e-probe')`),
      stored,
      'stored value',
    );
    const dataHome = process.env.XDG_DATA_HOME;
    if (dataHome && !fs.existsSync(path.join(dataHome, 'com.brask.tallyhold'))) {
      throw new Error('no data folder named com.brask.tallyhold');
    }
  });

  await check('closing the last window ends the host', async () => {
    const pid = hostPid(driver, binary);
    await session.execute('setTimeout(() => window.close(), 50)');
    await waitFor(() => !alive(pid), { what: 'the host to end', timeoutMs: 10000 });
  });
} catch (error) {
  fail('session', `could not drive the host: ${error.message}\n${driver.stderr()}`);
} finally {
  await session?.close();
  driver.stop();
  server.close();
}

await check('without a display the host fails with a clear message', async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(binary, [], { env, timeout: 20000 });
  if (run.status === 0 || run.status === null) throw new Error(`exit status ${run.status}`);
  const text = run.stderr.toString();
  if (!text.startsWith('failed to run the application: ')) throw new Error(`stderr: ${text}`);
});

process.exit(summarize());
