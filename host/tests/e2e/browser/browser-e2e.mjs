// End-to-end checks of the browser-window backend (run under Xvfb by
// run-browser-e2e.sh): the test build started with --shell=browser shows its
// page from the loopback server in a Chromium application window; the checks
// attach over CDP. Start page and assets, the bridge and its events, what
// foreign pages and requests without the window's secret get, the sign-in
// window and the loopback return against the reference service, stored
// settings across a restart, and closing the window or ending the program.
//
//   node browser-e2e.mjs <host binary> <service binary> <database file> <output folder>
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import {
  assetsServed,
  deepRouteServed,
  eventsDelivered,
  framesPosted,
  mainWindowCalls,
} from '../bridge-checks.mjs';
import {
  attach,
  browserWindows,
  dataFolder,
  profileFolder,
  startBrowserHost,
} from '../cdp-session.mjs';
import { checkList, expectEqual } from '../checks.mjs';
import { alive, spread, windowGeometry, xwindow } from '../desktop.mjs';
import { startDevService } from '../dev-service.mjs';
import { finishDevSignIn, openSignInWindow } from '../browser-sign-in.mjs';
import { bridgeCall } from '../host-session.mjs';
import { freePort, sleep, waitFor } from '../webdriver.mjs';

const [hostBinary, serviceBinary, database, outDir] = process.argv.slice(2);
if (!hostBinary || !serviceBinary || !database || !outDir) {
  console.error('usage: node browser-e2e.mjs <host> <service> <database file> <output folder>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });
const { check, fail, summarize } = checkList('browser-e2e');

// The host is built against this service address (TALLYHOLD_SERVICE_URL).
const SERVICE_PORT = Number(process.env.TALLYHOLD_E2E_PORT ?? 8787);
const SERVICE = `http://127.0.0.1:${SERVICE_PORT}`;
const env = { ...process.env };
const data = dataFolder(env);

// The page's port is kept per installation: choose it up front so the
// service can be told the page's origin.
const pagePort = await freePort();
fs.mkdirSync(data, { recursive: true });
fs.writeFileSync(path.join(data, 'browser-port'), `${pagePort}\n`);
const pageOrigin = `http://127.0.0.1:${pagePort}`;

// A foreign origin whose pages try the bridge and report what happened.
const reports = [];
const probePage = `<!doctype html><title>probe</title><script>
  const params = new URLSearchParams(location.search);
  const report = (outcome) =>
    fetch('/report?' + new URLSearchParams({ from: params.get('from'), outcome }));
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallyhold;
  const socket = new WebSocket('ws://127.0.0.1:' + params.get('port') + '/__tallyhold/bridge');
  socket.onopen = () => report('socket-open');
  socket.onerror = () => report((handler ? 'bridge' : 'no-bridge') + ';socket-refused');
</script>`;
const probeRequests = [];
const probes = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  probeRequests.push(url.pathname + url.search);
  if (url.pathname === '/report') {
    reports.push({
      from: url.searchParams.get('from'),
      outcome: url.searchParams.get('outcome'),
    });
    response.writeHead(204).end();
    return;
  }
  response.writeHead(200, { 'content-type': 'text/html' }).end(probePage);
});
await new Promise((resolve) => probes.listen(0, '127.0.0.1', resolve));
const foreign = `http://127.0.0.1:${probes.address().port}`;
const reportFrom = (from) => reports.find((r) => r.from === from)?.outcome;

// A raw request to the page server: its status line.
function rawStatus(head) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(pagePort, '127.0.0.1');
    let answer = '';
    socket.on('connect', () => socket.write(head));
    socket.on('data', (chunk) => {
      answer += chunk.toString('latin1');
      if (answer.includes('\r\n')) {
        socket.destroy();
        resolve(answer.split('\r\n')[0]);
      }
    });
    socket.on('error', reject);
    socket.setTimeout(5000, () => {
      socket.destroy();
      reject(new Error(`no answer to ${head.split('\r\n')[0]}`));
    });
  });
}

const pathOf = async (session) => new URL(await session.url()).pathname;

let service;
let host;
function abandon(reason) {
  fail(reason, reason);
  host?.kill();
  service?.stop();
  probes.close();
  process.exit(summarize());
}
process.on('SIGINT', () => abandon('interrupted'));
process.on('SIGTERM', () => abandon('interrupted'));
setTimeout(() => abandon('the whole test took longer than 6 minutes'), 360000).unref();

try {
  service = await startDevService({
    binary: serviceBinary,
    port: SERVICE_PORT,
    database,
    signIn: ['--dev-signin', '--origin', pageOrigin],
  });
  host = await startBrowserHost(hostBinary, env);
  let session = host.session;

  await check(
    'the start page comes from the kept loopback port, the page script first',
    async () => {
      expectEqual(host.origin, pageOrigin, 'page origin');
      expectEqual(await session.title(), 'BRASK-Tallyhold', 'title');
      const page = await session.execute(
        `return { theme: document.documentElement.dataset.theme, desktop: window.isDesktopHost,
                first: document.head.firstElementChild.outerHTML, cookie: document.cookie,
                address: location.pathname + location.search }`,
      );
      expectEqual(
        page,
        {
          theme: 'neon',
          desktop: true,
          first: '<script src="/__tallyhold/page.js"></script>',
          // The secret is an HttpOnly cookie: the page cannot read it, and the
          // launch address it came with is gone from the address.
          cookie: '',
          address: '/login',
        },
        'page',
      );
      const cookies = await host.context.cookies(pageOrigin);
      expectEqual(
        cookies.map((c) => [c.name, c.httpOnly, c.sameSite, c.path, c.value.length]),
        [['tallyhold_window', true, 'Strict', '/', 64]],
        'cookie',
      );
      await sleep(500);
      const shot = path.join(outDir, 'start-page.png');
      await session.page.screenshot({ path: shot });
      const value = spread(shot);
      if (!(value > 0.01)) throw new Error(`the screenshot looks blank (spread ${value})`);
      const windows = browserWindows(profileFolder(env, 'main'));
      expectEqual(windows.length, 1, 'browser processes of the main window');
    },
  );

  const geometry = () =>
    session.execute(
      `return { inner: [innerWidth, innerHeight], outer: [outerWidth, outerHeight],
                at: [screenX, screenY], screen: [screen.availWidth, screen.availHeight] }`,
    );
  await check('the main window is 1280x800 inside, centred, with a 960x600 minimum', async () => {
    await waitFor(() => session.execute('return window.__tallyholdPlaced === true'), {
      what: 'the window to be placed',
    });
    const opened = await geometry();
    expectEqual(opened.inner, [1280, 800], 'inner size');
    expectEqual(
      opened.at,
      [
        Math.round((opened.screen[0] - opened.outer[0]) / 2),
        Math.round((opened.screen[1] - opened.outer[1]) / 2),
      ],
      'position',
    );
    // The X window of that title is the one measured.
    const id = xwindow('BRASK-Tallyhold');
    if (!id) throw new Error('no visible window titled BRASK-Tallyhold');
    expectEqual(windowGeometry(id).width, opened.outer[0], 'X window width');
    // Shrunk below the minimum, it grows back to it.
    await session.execute('window.resizeTo(500, 400)');
    await waitFor(async () => (await geometry()).inner.join() === '960,600', {
      what: 'the window to keep its minimum size',
    });
    // A reload keeps the size and place the window has.
    await session.execute('window.resizeTo(arguments[0], arguments[1]); window.moveTo(5, 7)', [
      opened.outer[0] + 40,
      opened.outer[1],
    ]);
    await waitFor(async () => (await geometry()).inner.join() === '1320,800', {
      what: 'the window to take the new size',
    });
    await session.page.reload();
    await waitFor(
      () => session.execute(`return document.getElementById('root').childElementCount > 0`),
      {
        what: 'the interface after the reload',
      },
    );
    const reloaded = await geometry();
    expectEqual(
      [reloaded.inner, reloaded.at],
      [
        [1320, 800],
        [5, 7],
      ],
      'after a reload',
    );
    await session.execute('window.resizeTo(arguments[0], arguments[1])', [
      opened.outer[0],
      opened.outer[1],
    ]);
  });

  await check('a deep route loaded directly gets the start page', () =>
    deepRouteServed(session, 'tallyhold://app/clan/x/inventory', `${pageOrigin}/clan/x/inventory`),
  );

  await check('assets are served decompressed with their content types', () =>
    assetsServed(session),
  );

  await check("the main window saves a file through the browser's dialog, whole", async () => {
    // The browser's own dialog is there for the page.
    expectEqual(
      await session.execute(
        `return typeof window.showSaveFilePicker === 'function' && isSecureContext`,
      ),
      true,
      "the browser's save dialog",
    );
    // It cannot be answered from here: a picker stands in, handing out files
    // of the page's private storage, which the browser writes the same way.
    const saved = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const content = arguments[0];
       window.showSaveFilePicker = async ({ suggestedName }) => {
         const folder = await navigator.storage.getDirectory();
         return folder.getFileHandle(suggestedName, { create: true });
       };
       const call = (args) =>
         window.webkit.messageHandlers.tallyhold.postMessage({ cmd: 'dialog.save', args })
           .then((value) => ({ value }), (e) => ({ error: e.message }));
       (async () => {
         const out = {};
         out.save = await call({ suggestedName: 'Red-Fleet-stock.csv', content });
         const folder = await navigator.storage.getDirectory();
         out.bytes = [...new Uint8Array(await (await (await folder.getFileHandle('Red-Fleet-stock.csv')).getFile()).arrayBuffer())];
         out.badName = await call({ suggestedName: '../x.csv', content });
         out.noContent = await call({ suggestedName: 'x.csv' });
         window.showSaveFilePicker = async () => { throw new DOMException('closed', 'AbortError'); };
         out.cancelled = await call({ suggestedName: 'y.csv', content });
         let aborted = false;
         window.showSaveFilePicker = async () => ({
           name: 'z.csv',
           createWritable: async () => ({
             write: async () => { throw new Error('disk full'); },
             close: async () => {},
             abort: async () => { aborted = true; },
           }),
         });
         out.failed = [await call({ suggestedName: 'z.csv', content }), aborted];
         const names = [];
         for await (const name of folder.keys()) names.push(name);
         out.names = names.sort();
         await folder.removeEntry('Red-Fleet-stock.csv');
         return out;
       })().then(done, (e) => done({ failed: String(e) }));`,
      ['\uFEFFid,item\r\n1,"Dépôt, raw"\r\n'],
    );
    expectEqual(saved.save, { value: { saved: true, path: 'Red-Fleet-stock.csv' } }, 'saved');
    expectEqual(
      Buffer.from(saved.bytes).toString('utf8'),
      '\uFEFFid,item\r\n1,"Dépôt, raw"\r\n',
      'bytes',
    );
    expectEqual(saved.badName, { error: 'not a file name: ../x.csv' }, 'a name with a folder');
    expectEqual(saved.noContent, { error: 'content must be a string' }, 'no content');
    expectEqual(saved.cancelled, { value: { saved: false } }, 'a closed dialog');
    // A failed write is given up: the browser drops what it wrote beside the file.
    expectEqual(saved.failed, [{ error: 'cannot write z.csv: disk full' }, true], 'a failed write');
    expectEqual(saved.names, ['Red-Fleet-stock.csv'], 'files written');
  });

  await check('the main window page may call the host; unknown commands are rejected', () =>
    mainWindowCalls(session),
  );
  await check('subscribed pages receive events emitted to all', () => eventsDelivered(session));

  await check('requests without the cookie, with a wrong Host or Origin get nothing', async () => {
    const [cookie] = await host.context.cookies(pageOrigin);
    const held = `Cookie: tallyhold_window=${cookie.value}\r\n`;
    const hostField = `Host: 127.0.0.1:${pagePort}\r\n`;
    // Any local user can read the browser's command line, and with it the
    // launch address: once the window has used it, it opens nothing.
    const launchArg = browserWindows(data)
      .flatMap(({ args }) => args)
      .find((a) => a.startsWith('--app=') && a.includes('launch='));
    const launchPath = new URL(launchArg.slice('--app='.length)).search;
    const upgrade =
      'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';
    const cases = [
      ['with the cookie', `GET / HTTP/1.1\r\n${hostField}${held}\r\n`, 'HTTP/1.1 200 OK'],
      ['no cookie', `GET / HTTP/1.1\r\n${hostField}\r\n`, 'HTTP/1.1 403 Forbidden'],
      [
        'a guessed secret',
        `GET /?launch=${'0'.repeat(64)} HTTP/1.1\r\n${hostField}\r\n`,
        'HTTP/1.1 403 Forbidden',
      ],
      [
        "the launch address from the browser's command line",
        `GET /${launchPath} HTTP/1.1\r\n${hostField}\r\n`,
        'HTTP/1.1 403 Forbidden',
      ],
      [
        'its secret as a cookie',
        `GET / HTTP/1.1\r\n${hostField}Cookie: tallyhold_window=${new URLSearchParams(launchPath).get('launch')}\r\n\r\n`,
        'HTTP/1.1 403 Forbidden',
      ],
      [
        'a rebinding name',
        `GET / HTTP/1.1\r\nHost: tallyhold.example:${pagePort}\r\n${held}\r\n`,
        'HTTP/1.1 421 Misdirected Request',
      ],
      [
        'localhost',
        `GET / HTTP/1.1\r\nHost: localhost:${pagePort}\r\n${held}\r\n`,
        'HTTP/1.1 421 Misdirected Request',
      ],
      [
        'a foreign Origin',
        `GET / HTTP/1.1\r\n${hostField}${held}Origin: ${foreign}\r\n\r\n`,
        'HTTP/1.1 403 Forbidden',
      ],
      [
        'the bridge from a foreign Origin',
        `GET /__tallyhold/bridge HTTP/1.1\r\n${hostField}${held}Origin: ${foreign}\r\n${upgrade}\r\n`,
        'HTTP/1.1 403 Forbidden',
      ],
      [
        'the bridge without the cookie',
        `GET /__tallyhold/bridge HTTP/1.1\r\n${hostField}Origin: ${pageOrigin}\r\n${upgrade}\r\n`,
        'HTTP/1.1 403 Forbidden',
      ],
      [
        'the bridge with both',
        `GET /__tallyhold/bridge HTTP/1.1\r\n${hostField}${held}Origin: ${pageOrigin}\r\n${upgrade}\r\n`,
        'HTTP/1.1 101 Switching Protocols',
      ],
    ];
    for (const [what, head, expected] of cases) expectEqual(await rawStatus(head), expected, what);
    // Not even on another address of this machine.
    const other = await new Promise((resolve) => {
      const socket = net.connect(pagePort, '127.0.0.2');
      socket.on('connect', () => {
        socket.destroy();
        resolve('connected');
      });
      socket.on('error', () => resolve('refused'));
    });
    expectEqual(other, 'refused', '127.0.0.2');
  });

  await check('foreign frames in the main window are not loaded; our own are', async () => {
    const messages = await framesPosted(session, [
      `${foreign}/probe.html?from=http-frame&port=${pagePort}`,
      `data:text/html,<script>parent.postMessage('data-frame ran', '*')</script>`,
      `${pageOrigin}/index.html?own-frame`,
    ]);
    // The page's policy keeps the browser from even asking for the foreign frame.
    expectEqual(
      probeRequests.filter((r) => r.includes('http-frame')),
      [],
      'requests of the foreign frame',
    );
    expectEqual(messages, [], 'messages from frames');
  });

  await check('a foreign page, even in the window holding the cookie, gets no bridge', async () => {
    // A second tab of the main window's own browser: it holds the cookie.
    const tab = await host.context.newPage();
    await tab.goto(`${foreign}/probe.html?from=tab&port=${pagePort}`);
    expectEqual(
      await waitFor(() => reportFrom('tab'), { what: 'the foreign tab' }),
      'no-bridge;socket-refused',
      'foreign tab',
    );
    await tab.close();
    // The main window itself on a foreign page.
    await session.navigate(`${foreign}/probe.html?from=main&port=${pagePort}`);
    expectEqual(
      await waitFor(() => reportFrom('main'), {
        what: 'the foreign page in the main window',
      }),
      'no-bridge;socket-refused',
      'main window',
    );
    await session.navigate('tallyhold://app/');
    await waitFor(
      () => session.execute(`return document.getElementById('root').childElementCount > 0`),
      {
        what: 'the interface again',
      },
    );
    expectEqual(await bridgeCall(session, 'app.name'), { value: 'BRASK-Tallyhold' }, 'back home');
  });

  await check(
    'a second window on a foreign page gets no bridge; closing it leaves the program',
    async () => {
      const opened = await bridgeCall(session, 'window.create', {
        label: 'probe',
        url: `${foreign}/probe.html?from=window&port=${pagePort}`,
        title: 'probe',
        width: 480,
        height: 660,
      });
      expectEqual(opened, { value: null }, 'window.create');
      // The label names the window's profile folder: it cannot lead out of it.
      expectEqual(
        await bridgeCall(session, 'window.create', { label: '../escape', url: `${foreign}/` }),
        { error: "a window label is letters, digits, '-' and '_' (at most 64) here" },
        'a label with a path',
      );
      expectEqual(fs.existsSync(path.join(data, 'escape')), false, 'no folder outside');
      expectEqual(
        await waitFor(() => reportFrom('window'), {
          what: 'the second window',
        }),
        'no-bridge;socket-refused',
        'second window',
      );
      expectEqual(browserWindows(profileFolder(env, 'probe')).length, 1, 'its own browser');
      // Its browser ending (as when its window is closed) takes the window away,
      // the label with it; the program and its main window go on.
      const [probe] = browserWindows(profileFolder(env, 'probe'));
      process.kill(probe.pid, 'SIGTERM');
      await waitFor(() => browserWindows(profileFolder(env, 'probe')).length === 0, {
        what: 'the second window browser to end',
      });
      const again = await waitFor(
        async () => {
          const reply = await bridgeCall(session, 'window.create', {
            label: 'probe',
            url: `${foreign}/probe.html?from=window-again&port=${pagePort}`,
            title: 'probe',
          });
          return reply.error?.includes('already exists') ? null : reply;
        },
        { what: 'the label to be free again' },
      );
      expectEqual(again, { value: null }, 'window.create again');
      await waitFor(() => reportFrom('window-again'), {
        what: 'the second window again',
      });
      const [second] = browserWindows(profileFolder(env, 'probe'));
      process.kill(second.pid, 'SIGTERM');
      await waitFor(() => browserWindows(profileFolder(env, 'probe')).length === 0, {
        what: 'the second window browser to end again',
      });
      expectEqual(alive(host.pid), true, 'the program');
    },
  );

  let token;
  await check('the sign-in window and the loopback return sign the main window in', async () => {
    const { window: oauth, port } = await openSignInWindow(
      session,
      () => browserWindows(profileFolder(env, 'oauth')),
      SERVICE,
    );
    // 480x660 inside, centred, with the desktop user agent: the browser is
    // told the outer size and place from the frame the main window measured.
    const main = await geometry();
    const outer = [480 + main.outer[0] - main.inner[0], 660 + main.outer[1] - main.inner[1]];
    const arg = (name) => oauth.args.find((a) => a.startsWith(`--${name}=`))?.split('=')[1];
    expectEqual(
      [arg('window-size'), arg('window-position'), arg('user-agent')?.slice(0, 30)],
      [
        outer.join(','),
        [
          Math.floor((main.screen[0] - outer[0]) / 2),
          Math.floor((main.screen[1] - outer[1]) / 2),
        ].join(','),
        'Mozilla/5.0 (Windows NT 10.0; ',
      ],
      'sign-in window',
    );
    const shown = await waitFor(() => xwindow('Tallyhold development sign-in'), {
      what: 'the sign-in page in its window',
    });
    const placed = windowGeometry(shown);
    expectEqual(
      [placed.width, placed.height, placed.x, placed.y].join(),
      [...outer, ...arg('window-position').split(',')].join(),
      'sign-in window on the screen',
    );
    token = finishDevSignIn(SERVICE, port, 'pilot.browser@example.com', 'Pilot Browser');
    await waitFor(async () => (await pathOf(session)) === '/clans', {
      what: 'the main window to move to /clans',
      timeoutMs: 20000,
    });
    await waitFor(() => browserWindows(profileFolder(env, 'oauth')).length === 0, {
      what: 'the sign-in window to close',
    });
    expectEqual(await session.execute(`return localStorage.getItem('th_token')`), token, 'token');
    // The return address held the token: the sign-in window's browser kept
    // nothing of it (no history, session or cache on disk).
    expectEqual(oauth.args.includes('--incognito'), true, 'a private sign-in window');
    const holding = spawnSync('grep', ['-rlF', token, profileFolder(env, 'oauth')], {
      encoding: 'utf8',
    });
    expectEqual(holding.stdout, '', 'files of the sign-in profile holding the token');
    await session.page.screenshot({
      path: path.join(outDir, 'signed-in.png'),
    });
  });

  await check('a restart asked by the main window starts the program again', async () => {
    const pid = host.pid;
    const [before] = browserWindows(profileFolder(env, 'main'));
    await session.execute(
      `setTimeout(() => window.webkit.messageHandlers.tallyhold.postMessage({ cmd: 'process.restart', args: {} }), 100)`,
    );
    // The program replaces itself: the same process, a new browser for its window.
    await waitFor(
      () => {
        const now = browserWindows(profileFolder(env, 'main'));
        return now.length === 1 && now[0].pid !== before.pid;
      },
      { what: 'the restarted main window' },
    );
    expectEqual(alive(before.pid), false, 'the old window browser ended');
    await attach(host, env);
    session = host.session;
    expectEqual([host.pid, alive(pid), host.origin], [pid, true, pageOrigin], 'host');
    expectEqual(await bridgeCall(session, 'app.name'), { value: 'BRASK-Tallyhold' }, 'bridge');
  });

  await check(
    'stored settings survive a restart; ending the program closes its window',
    async () => {
      const stored = `kept-${Date.now()}`;
      await session.execute(`localStorage.setItem('th-e2e-probe', arguments[0])`, [stored]);
      const before = host.pid;
      await host.stop();
      expectEqual(alive(before), false, 'the host ended');
      await waitFor(() => browserWindows(data).length === 0, {
        what: 'every window to close',
      });
      host = await startBrowserHost(hostBinary, env);
      session = host.session;
      expectEqual(host.origin, pageOrigin, 'the same origin again');
      // A new window: placed afresh.
      await waitFor(() => session.execute('return window.__tallyholdPlaced === true'), {
        what: 'the new window to be placed',
      });
      expectEqual((await geometry()).inner, [1280, 800], 'the new window');
      expectEqual(
        await session.execute(`return localStorage.getItem('th-e2e-probe')`),
        stored,
        'value',
      );
      if (token) {
        await waitFor(async () => (await pathOf(session)) === '/clans', {
          what: 'still signed in',
        }).catch(async (error) => {
          const state = await session.execute(
            `return { path: location.pathname, token: localStorage.getItem('th_token') }`,
          );
          throw new Error(`${error.message}: ${JSON.stringify(state)}`);
        });
        expectEqual(
          await session.execute(`return localStorage.getItem('th_token')`),
          token,
          'token',
        );
      }
    },
  );

  await check('closing the window ends the program', async () => {
    const pid = host.pid;
    await session.page.close();
    await waitFor(() => host.exited(), {
      what: 'the host to end',
      timeoutMs: 15000,
    });
    expectEqual(alive(pid), false, 'host');
    expectEqual(browserWindows(data).length, 0, 'browser windows left');
  });

  await check('a taken port gives another one for the run, said on stderr', async () => {
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(pagePort, '127.0.0.1', resolve));
    try {
      host = await startBrowserHost(hostBinary, env);
      if (host.origin === pageOrigin) throw new Error('served on the taken port');
      if (!host.stderr().includes(`the page's port ${pagePort} is taken`)) {
        throw new Error(`stderr: ${host.stderr()}`);
      }
      expectEqual(
        await bridgeCall(host.session, 'app.name'),
        { value: 'BRASK-Tallyhold' },
        'bridge',
      );
      await host.stop();
      expectEqual(
        fs.readFileSync(path.join(data, 'browser-port'), 'utf8'),
        `${pagePort}\n`,
        'kept',
      );
    } finally {
      blocker.close();
    }
  });
} catch (error) {
  fail('session', `could not drive the host: ${error.stack}\n${host?.stderr?.() ?? ''}`);
} finally {
  host?.kill();
  service?.stop();
  probes.close();
}

await check('a wrong backend, no browser or one that ends at once fails clearly', async () => {
  const cases = [
    [['--shell=gecko'], env, 'failed to run the application: unknown --shell value "gecko"'],
    [
      ['--shell=browser'],
      { ...env, TALLYHOLD_BROWSER: '', PATH: '/nonexistent' },
      'failed to run the application: no browser found',
    ],
    [
      ['--shell=browser'],
      { ...env, TALLYHOLD_BROWSER: '/bin/false' },
      'failed to run the application: the browser /bin/false ended before the page loaded',
    ],
  ];
  for (const [args, runEnv, expected] of cases) {
    const run = spawnSync(hostBinary, args, { env: runEnv, timeout: 20000 });
    if (run.status === 0 || run.status === null)
      throw new Error(`${args}: exit status ${run.status}`);
    const text = run.stderr.toString();
    if (!text.startsWith(expected)) throw new Error(`${args}: stderr ${text}`);
  }
});

process.exit(summarize());
