// The desktop sign-in end to end (run under Xvfb by run-signin-e2e.sh): the
// Google button opens the sign-in window, the service's development sign-in
// redirects to the host's loopback receiver, and the main window moves on to
// the clan list by itself, signed in, also after a restart. Then the service
// is started again with Discord (a stand-in of Discord's endpoints): the
// Discord button runs the same window and loopback return. Last, the service
// address is changed in the settings to a second service, where the same
// build then signs in.
//
//   node signin-e2e.mjs <host binary> <service binary> <database file> <output folder>
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { checkList, expectEqual } from '../checks.mjs';
import { startDevService } from '../dev-service.mjs';
import { alive, hostPid, spread, windowGeometry, xwindow } from '../desktop.mjs';
import { newSession, sleep, startDriver, waitFor } from '../webdriver.mjs';
import {
  DISCORD_CLIENT_ID,
  DISCORD_CLIENT_SECRET,
  startDiscordStandIn,
} from '../../../../ui/e2e/discord-stand-in.mjs';

const [hostBinary, serviceBinary, database, outDir] = process.argv.slice(2);
if (!hostBinary || !serviceBinary || !database || !outDir) {
  console.error('usage: node signin-e2e.mjs <host> <service> <database file> <output folder>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

// The host is built against this address (TALLYHOLD_SERVICE_URL); the test
// command builds it for TALLYHOLD_E2E_PORT.
const SERVICE_PORT = Number(process.env.TALLYHOLD_E2E_PORT ?? 8787);
const SERVICE = `http://127.0.0.1:${SERVICE_PORT}`;
const SIGN_IN_TITLE = 'Sign in with Google';
const CONFIRMATION_PAGE =
  '<!doctype html><meta charset="utf-8"><body style="font-family:system-ui,sans-serif;' +
  'background:#05080d;color:#d4e9f2;text-align:center;padding-top:90px"><h2 style="letter-spacing:.1em">' +
  'BRASK<span style="color:#2ce7ff">//</span>TALLYHOLD</h2><p style="color:#7d97a6">' +
  'Signed in. You can return to the app.</p></body>';
const CONFIRMATION_RESPONSE =
  'HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 313\r\n' +
  `Connection: close\r\n\r\n${CONFIRMATION_PAGE}`;

const { check, fail, summarize } = checkList('signin-e2e');

const startService = (signIn) =>
  startDevService({
    binary: serviceBinary,
    port: SERVICE_PORT,
    database,
    signIn,
  });

// Loopback ports the given process listens on.
function listeningPorts(pid) {
  const out = execFileSync('ss', ['-ltnpH']).toString();
  return out
    .split('\n')
    .filter((line) => line.includes(`pid=${pid},`))
    .map((line) => line.match(/\s127\.0\.0\.1:(\d+)\s/))
    .filter(Boolean)
    .map((match) => Number(match[1]));
}
function screenshotScreen(name) {
  const file = path.join(outDir, name);
  execFileSync('import', ['-window', 'root', file]);
  return file;
}
const curl = (args) => spawnSync('curl', ['-sS', ...args], { encoding: 'latin1' });

// Posts the development sign-in form as the sign-in window would, with the
// receiver on `port` as its return; the service's redirect address.
function devSignIn(base, port, email, name) {
  const fields = [`email=${email}`, `redirect=http://127.0.0.1:${port}/callback`];
  if (name) fields.push(`name=${name}`);
  const post = curl([
    '-o',
    '/dev/null',
    '-w',
    '%{http_code} %{redirect_url}',
    ...fields.flatMap((field) => ['--data-urlencode', field]),
    `${base}/api/v1/auth/dev`,
  ]);
  const [status, location] = post.stdout.split(' ');
  expectEqual(status, '302', `development sign-in at ${base} (${post.stderr})`);
  return location;
}

const pathOf = async (session) => new URL(await session.url()).pathname;
const storedToken = (session) => session.execute(`return localStorage.getItem('th_token')`);
async function waitForPath(session, wanted, what) {
  await waitFor(async () => (await pathOf(session)) === wanted, {
    what,
    timeoutMs: 20000,
  });
}

// Types into a field the way React sees typing: the native value setter, then
// an input event.
async function fill(session, css, text) {
  await session.execute(
    `const field = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    [css, text],
  );
}
const textOf = (session, css) =>
  session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, [css]);

// Asks the service address dialog to check and keep `address`.
async function submitAddress(session, address) {
  await waitFor(() => session.findElement('#service-address'), {
    what: 'the address dialog',
  });
  await fill(session, '#service-address', address);
  await session.click(await session.findElement('.modal-box form button[type=submit]'));
}

// Forgets the stored token and opens the sign-in page afresh.
async function signOut(session) {
  await session.execute(`localStorage.removeItem('th_token')`);
  await session.navigate('tallyhold://app/login');
}

// Presses a sign-in button on the sign-in page and returns the sign-in
// window and the port of the receiver the press started. `window: false`
// when the window may finish and close before it can be seen.
async function pressSignInButton(session, driver, selector, title, { window = true } = {}) {
  await waitForPath(session, '/login', 'the sign-in page');
  const button = await waitFor(() => session.findElement(selector), {
    what: `the button ${selector}`,
  });
  const pid = hostPid(driver, hostBinary);
  const before = new Set(listeningPorts(pid));
  await session.click(button);
  const port = await waitFor(() => listeningPorts(pid).find((p) => !before.has(p)), {
    what: 'the host to listen on a new loopback port',
  });
  if (!window) return { port };
  return {
    port,
    window: await waitFor(() => xwindow(title), { what: 'the sign-in window' }),
  };
}
const pressGoogleButton = (session, driver) =>
  pressSignInButton(session, driver, '.btn-google', SIGN_IN_TITLE);

async function meOf(token) {
  const response = await fetch(`${SERVICE}/api/v1/me`, {
    headers: { authorization: `Bearer ${token}` },
  });
  if (!response.ok) throw new Error(`/api/v1/me with the stored token: ${response.status}`);
  return response.json();
}

let service;
let secondService;
let notAService;
let discord;
let driver;
let session;
// The service and the driver run in their own process groups: end them on
// every way out, including a stuck driver command or an interrupt.
function abandon(reason) {
  fail(reason, reason);
  driver?.stop();
  service?.stop();
  secondService?.stop();
  notAService?.close();
  discord?.close();
  process.exit(summarize());
}
process.on('SIGINT', () => abandon('interrupted'));
process.on('SIGTERM', () => abandon('interrupted'));
setTimeout(() => abandon('the whole test took longer than 6 minutes'), 360000).unref();

try {
  service = await startService();
  driver = await startDriver();
  session = await newSession(driver, hostBinary, ['--automation']);
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', {
    what: 'the start page',
  });

  let signIn;
  await check(
    'the Google button opens the sign-in window and starts a loopback receiver',
    async () => {
      signIn = await pressGoogleButton(session, driver);
      const geometry = windowGeometry(signIn.window);
      expectEqual([geometry.width, geometry.height], [480, 660], 'sign-in window size');
      // The service's development sign-in page has to load and paint in it.
      await sleep(1500);
      const value = spread(screenshotScreen('sign-in-window-open.png'), geometry);
      if (!(value > 0.02))
        throw new Error(`the sign-in window shows an empty page (spread ${value})`);
      expectEqual(await pathOf(session), '/login', 'main window address while signing in');
    },
  );

  let token;
  await check(
    'the redirect gets the confirmation page, then the main window shows /clans by itself',
    async () => {
      if (!signIn) throw new Error('no sign-in window to finish');
      const email = 'pilot.one@example.com';
      const location = devSignIn(SERVICE, signIn.port, email, 'Pilot One');
      const prefix = `http://127.0.0.1:${signIn.port}/callback?token=`;
      if (!location.startsWith(prefix)) throw new Error(`redirect target: ${location}`);
      token = location.slice(prefix.length);

      const answer = curl(['-i', '--raw', location]);
      expectEqual(answer.stdout, CONFIRMATION_RESPONSE, `the receiver's answer (${answer.stderr})`);

      await waitForPath(session, '/clans', 'the main window to move to /clans');
      await waitFor(() => !xwindow(SIGN_IN_TITLE), {
        what: 'the sign-in window to close',
      });
      expectEqual(await storedToken(session), token, 'stored token');
      expectEqual((await meOf(token)).user.email, email, 'signed-in user');
      // The clan list loads the user with that token; a refusal would sign out again.
      await sleep(1500);
      expectEqual(await pathOf(session), '/clans', 'address after the user loaded');
      expectEqual(await storedToken(session), token, 'stored token after the user loaded');
      // WebKit's own snapshot stalls without compositing: look at the screen instead.
      const main = windowGeometry(xwindow('BRASK-Tallyhold'));
      const value = spread(screenshotScreen('signed-in-clans.png'), main);
      if (!(value > 0.01)) throw new Error(`the main window shows an empty page (spread ${value})`);
    },
  );

  await check('the receiver served one connection and no longer listens', async () => {
    if (!signIn) throw new Error('no receiver to check');
    const again = curl([`http://127.0.0.1:${signIn.port}/callback?token=again`]);
    expectEqual(again.status, 7, `second connection (curl exit code; ${again.stderr.trim()})`);
    if (listeningPorts(hostPid(driver, hostBinary)).includes(signIn.port))
      throw new Error('the port is still open');
  });

  await check('after a restart the user is still signed in', async () => {
    const pid = hostPid(driver, hostBinary);
    process.kill(pid, 'SIGTERM');
    await waitFor(() => !alive(pid), { what: 'the host to end after SIGTERM' });
    await session.close();
    session = await newSession(driver, hostBinary, ['--automation']);
    await waitForPath(session, '/clans', 'the restarted host to show /clans');
    expectEqual(await storedToken(session), token, 'stored token after the restart');
    await sleep(1000);
    expectEqual(await pathOf(session), '/clans', 'address after the user loaded');
  });

  await check(
    'a redirect without a token closes the sign-in window and stays signed out',
    async () => {
      await signOut(session);
      const attempt = await pressGoogleButton(session, driver);
      const answer = curl([
        '-i',
        '--raw',
        `http://127.0.0.1:${attempt.port}/callback?token&code=1`,
      ]);
      expectEqual(answer.stdout, CONFIRMATION_RESPONSE, `the receiver's answer (${answer.stderr})`);
      await waitFor(() => !xwindow(SIGN_IN_TITLE), {
        what: 'the sign-in window to close',
      });
      await sleep(1000);
      expectEqual(await pathOf(session), '/login', 'main window address');
      expectEqual(await storedToken(session), null, 'stored token');
    },
  );

  await check('signing in by typing into the sign-in window also lands on /clans', async () => {
    await signOut(session);
    const second = await pressGoogleButton(session, driver);
    await sleep(1500); // the service's form, with its focused e-mail field, has to load
    const email = 'pilot.two@example.com';
    execFileSync('xdotool', ['windowfocus', '--sync', second.window]);
    await sleep(500); // keys sent at once after the focus change can be lost
    execFileSync('xdotool', ['type', '--delay', '30', email]);
    execFileSync('xdotool', ['key', 'Return']);
    await waitForPath(session, '/clans', 'the main window to move to /clans');
    await waitFor(() => !xwindow(SIGN_IN_TITLE), {
      what: 'the sign-in window to close',
    });
    const typedToken = await storedToken(session);
    if (!typedToken || typedToken === token) throw new Error(`stored token: ${typedToken}`);
    expectEqual((await meOf(typedToken)).user.email, email, 'signed-in user');
    if (listeningPorts(hostPid(driver, hostBinary)).includes(second.port))
      throw new Error('the port is still open');
  });

  await check(
    'with Discord offered, its button opens the same sign-in window and lands on /clans',
    async () => {
      // The service again, now with Discord instead of the development sign-in.
      service.stop();
      const redirectUri = `${SERVICE}/api/v1/auth/discord/callback`;
      discord = await startDiscordStandIn({ redirectUri });
      discord.setAccount({
        username: 'nelly',
        global_name: 'Nelly of Brask',
        email: 'nelly@clan.example',
        verified: true,
      });
      const secret = path.join(outDir, 'discord-secret');
      fs.writeFileSync(secret, `${DISCORD_CLIENT_SECRET}\n`, { mode: 0o600 });
      service = await startService([
        '--discord-base',
        discord.base,
        '--discord-client-id',
        DISCORD_CLIENT_ID,
        '--discord-client-secret-file',
        secret,
      ]);
      await signOut(session);
      await waitFor(() => session.findElement('.btn-discord'), {
        what: 'the Discord button',
      });
      await sleep(500);
      const login = windowGeometry(xwindow('BRASK-Tallyhold'));
      const value = spread(screenshotScreen('sign-in-with-discord.png'), login);
      if (!(value > 0.01)) throw new Error(`the sign-in page looks empty (spread ${value})`);
      const before = discord.tokenRequests();
      // The stand-in lets a known user through at once, so the window may be
      // gone again before it can be looked at.
      const attempt = await pressSignInButton(
        session,
        driver,
        '.btn-discord',
        'Sign in with Discord',
        { window: false },
      );
      await waitForPath(session, '/clans', 'the main window to move to /clans');
      await waitFor(() => !xwindow('Sign in with Discord'), {
        what: 'the Discord sign-in window to close',
      });
      expectEqual(discord.tokenRequests(), before + 1, 'code exchanges at Discord');
      const discordToken = await storedToken(session);
      if (!discordToken || discordToken === token) throw new Error(`stored token: ${discordToken}`);
      const user = (await meOf(discordToken)).user;
      expectEqual(
        [user.email, user.display_name],
        ['nelly@clan.example', 'Nelly of Brask'],
        'user',
      );
      if (listeningPorts(hostPid(driver, hostBinary)).includes(attempt.port))
        throw new Error('the port is still open');
    },
  );

  await check('an unverified Discord account is refused and the app stays signed out', async () => {
    if (!discord) throw new Error('no Discord stand-in');
    discord.setAccount({
      username: 'una',
      global_name: null,
      email: 'una@clan.example',
      verified: false,
    });
    await signOut(session);
    await pressSignInButton(session, driver, '.btn-discord', 'Sign in with Discord', {
      window: false,
    });
    await waitFor(() => !xwindow('Sign in with Discord'), {
      what: 'the Discord sign-in window to close',
    });
    await sleep(1000);
    expectEqual(await pathOf(session), '/login', 'main window address');
    expectEqual(await storedToken(session), null, 'stored token');
  });

  // A clan that hosts its own service: the same build signs in there once the
  // address is changed, and keeps it across a restart.
  const SECOND_PORT = SERVICE_PORT + 2;
  const SECOND = `http://127.0.0.1:${SECOND_PORT}`;
  secondService = await startDevService({
    binary: serviceBinary,
    port: SECOND_PORT,
    database: `${database}.second`,
  });
  notAService = http.createServer((_request, response) => {
    response.writeHead(200, {
      'content-type': 'text/html',
      'access-control-allow-origin': '*',
    });
    response.end('<!doctype html><title>Clan site</title>');
  });
  await new Promise((resolve) => notAService.listen(0, '127.0.0.1', resolve));
  const notAServiceUrl = `http://127.0.0.1:${notAService.address().port}`;
  await check('the settings refuse a bad or silent address and keep the current one', async () => {
    await signOut(session);
    await session.execute(`localStorage.setItem('th_token', arguments[0])`, [token]);
    await session.navigate('tallyhold://app/settings');
    await waitFor(() => session.findElement('.service-ctl button'), {
      what: 'the service row',
    });
    expectEqual(await textOf(session, '.service-now'), SERVICE, 'service shown in settings');
    await session.click(await session.findElement('.service-ctl button'));
    const refusals = [
      ['http://tally.example.org', 'The address must use https (http only for this computer).'],
      // Nothing listens on the discard port.
      ['http://127.0.0.1:9', 'No answer from that address. Check it and your connection.'],
      // A web server, but not a service.
      [notAServiceUrl, 'That address does not answer as a Tallyhold service.'],
    ];
    for (const [address, text] of refusals) {
      await submitAddress(session, address);
      const alert = await waitFor(() => textOf(session, '#service-address-problem'), {
        what: `the refusal of ${address}`,
      });
      if (!alert.startsWith(text)) throw new Error(`refusal of ${address}: ${alert}`);
    }
    expectEqual(
      await session.execute(`return localStorage.getItem('th_service')`),
      null,
      'stored service address',
    );
    expectEqual(await storedToken(session), token, 'stored token after the refusals');
  });

  await check('changing the address signs out and signs in at the new service', async () => {
    await submitAddress(session, SECOND);
    await waitForPath(session, '/login', 'the sign-out that follows the change');
    expectEqual(await storedToken(session), null, 'stored token after the change');
    expectEqual(
      await session.execute(`return localStorage.getItem('th_service')`),
      SECOND,
      'stored service address',
    );
    const line = await waitFor(() => textOf(session, '.service-line'), {
      what: 'service line',
    });
    if (!line.includes(`127.0.0.1:${SECOND_PORT}`)) throw new Error(`service line: ${line}`);

    const attempt = await pressGoogleButton(session, driver);
    curl([devSignIn(SECOND, attempt.port, 'pilot.three@example.com')]);
    await waitForPath(session, '/clans', 'the main window to move to /clans');
    const secondToken = await storedToken(session);
    const me = await fetch(`${SECOND}/api/v1/me`, {
      headers: { authorization: `Bearer ${secondToken}` },
    });
    expectEqual(me.status, 200, 'the stored token at the second service');
    // The clan list loaded the user from the second service, or it would have signed out.
    await sleep(1500);
    expectEqual(await pathOf(session), '/clans', 'address after the user loaded');
    const first = await fetch(`${SERVICE}/api/v1/me`, {
      headers: { authorization: `Bearer ${secondToken}` },
    });
    expectEqual(first.status, 401, 'the same token at the build’s own service');
    screenshotScreen('signed-in-second-service.png');

    const pid = hostPid(driver, hostBinary);
    process.kill(pid, 'SIGTERM');
    await waitFor(() => !alive(pid), {
      what: 'the host to end after SIGTERM',
    });
    await session.close();
    session = await newSession(driver, hostBinary, ['--automation']);
    await waitForPath(session, '/clans', 'the restarted host to show /clans');
    await sleep(1500);
    expectEqual(await pathOf(session), '/clans', 'address after a restart');
    expectEqual(await storedToken(session), secondToken, 'stored token after a restart');
  });
} catch (error) {
  fail('set-up', `could not run the sign-in test: ${error.message}\n${driver?.stderr() ?? ''}`);
} finally {
  await session?.close();
  driver?.stop();
  service?.stop();
  secondService?.stop();
  notAService?.close();
  await discord?.close();
}

process.exit(summarize());
