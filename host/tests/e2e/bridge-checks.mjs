// Check bodies shared by the end-to-end runs of both window backends: each
// takes a session (webdriver.mjs's, or cdp-session.mjs's of the same shape)
// showing the main window's page and throws when the host misbehaves.
import { expectEqual } from './checks.mjs';
import { bridgeCall } from './host-session.mjs';
import { sleep, waitFor } from './webdriver.mjs';

export async function assetsServed(session) {
  const served = await session.executeAsync(
    `const done = arguments[0];
     const css = document.querySelector('link[rel="stylesheet"]').getAttribute('href');
     const js = document.querySelector('script[type="module"]').getAttribute('src');
     Promise.all([css, js].map((p) => fetch(p).then(async (r) =>
       ({ status: r.status, type: r.headers.get('content-type'), length: (await r.text()).length }))))
       .then(done, (e) => done(String(e)));`,
  );
  expectEqual([served[0].status, served[0].type], [200, 'text/css'], 'style sheet');
  expectEqual([served[1].status, served[1].type], [200, 'text/javascript'], 'main module');
  if (!(served[0].length > 0 && served[1].length > 0)) throw new Error('empty asset');
}

export async function mainWindowCalls(session) {
  expectEqual(await bridgeCall(session, 'app.name'), { value: 'BRASK-Tallyhold' }, 'app.name');
  expectEqual(
    await bridgeCall(session, 'app.identifier'),
    { value: 'com.brask.tallyhold' },
    'app.identifier',
  );
  expectEqual(
    await bridgeCall(session, 'fs.read_file', { path: '/etc/passwd' }),
    { error: 'unknown command: fs.read_file' },
    'fs',
  );
}

export async function eventsDelivered(session) {
  const received = await session.executeAsync(
    `const done = arguments[0];
     const seen = [];
     // Kept even when the interface installs its own receiver (it does at each host call).
     Object.defineProperty(window, '__TALLYHOLD_BRIDGE__', { configurable: true, set() {},
       get: () => ({ deliverEvent: (id, message) => seen.push([id, message.event, message.payload]) }) });
     const call = (cmd, args) => window.webkit.messageHandlers.tallyhold.postMessage({ cmd, args });
     Promise.all([call('event.listen', { event: 'e2e' }), call('event.listen', { event: 'e2e' })])
       .then(async ([a, b]) => {
         await call('event.emit', { event: 'e2e', payload: 'x"y' });
         await call('event.unlisten', { event: 'e2e', id: a });
         await call('event.emit_to', { target: 'main', event: 'e2e', payload: 2 });
         setTimeout(() => done({ a, b, seen }), 300);
       }, (e) => done(String(e)));`,
  );
  const { a, b, seen } = received;
  expectEqual(
    seen,
    [
      [a, 'e2e', 'x"y'],
      [b, 'e2e', 'x"y'],
      [b, 'e2e', 2],
    ],
    'deliveries',
  );
}

// `address` loaded directly gets the start page, and the interface takes over
// from there; `requested` is that address as the page sees it.
export async function deepRouteServed(session, address, requested = address) {
  await session.navigate(address);
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', {
    what: 'the deep route to load',
  });
  expectEqual(await session.title(), 'BRASK-Tallyhold', 'title');
  const page = await session.execute(
    `return { theme: document.documentElement.dataset.theme, root: !!document.getElementById('root'),
              requested: performance.getEntriesByType('navigation')[0].name }`,
  );
  expectEqual(page, { theme: 'neon', root: true, requested }, 'page');
  const path = new URL(requested).pathname;
  const same = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all([arguments[0], '/', '/index.html'].map((p) => fetch(p).then((r) => r.text())))
       .then(([deep, root, start]) => done(deep === start && root === start && start.includes('id="root"')));`,
    [path],
  );
  if (!same) throw new Error('the deep route did not serve the start page');
}

// Puts a frame of each address into the main window's page, one of them ours
// (its address holds "own-frame"); once `requested()` holds and our frame has
// loaded, gives any other frame time to run. Returns the messages frames
// posted to the page, which a frame of another origin must not have.
export async function framesPosted(session, frames, requested = () => true) {
  await session.execute(
    `window.probeMessages = [];
     addEventListener('message', (e) => probeMessages.push(String(e.data)));
     for (const src of arguments) {
       const frame = document.createElement('iframe');
       frame.src = src;
       document.body.appendChild(frame);
     }`,
    frames,
  );
  await waitFor(requested, { what: 'the foreign frame to be requested' });
  await waitFor(
    () =>
      session.execute(
        `const own = [...document.querySelectorAll('iframe')].find((f) => f.src.includes('own-frame'));
         return own.contentDocument && own.contentDocument.title === 'BRASK-Tallyhold';`,
      ),
    { what: 'our own frame to load' },
  );
  await sleep(2000);
  const messages = await session.execute('return probeMessages');
  await session.execute(`document.querySelectorAll('iframe').forEach((f) => f.remove())`);
  return messages;
}
