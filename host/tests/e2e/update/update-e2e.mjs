// The self-update end to end (run under Xvfb by run-update-e2e.sh). A test
// certificate authority made with openssl; the reference service over TLS
// serving a releases folder written by scripts/release.sh; in front of it, on
// the address compiled into the test build, a small TLS relay that logs each
// request and can hold it or answer 500. The 0.6.0 host replaces itself with
// the signed 0.6.1 build and restarts; a tampered file is refused, and so is
// the 0.6.1 release offered as 9.9.9; 204 and 500 show nothing. A partial
// file left by a killed update is removed at the next start.
//
//   node update-e2e.mjs <build dir> <output folder> <scratch folder>
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkList, expectEqual } from '../checks.mjs';
import { alive, spread, windowGeometry, xwindow } from '../desktop.mjs';
import { attachTo, bridgeCall, startInspectableHost } from '../host-session.mjs';
import { sleep, waitFor } from '../webdriver.mjs';
import { makePki, makeSignedRelease, startRelay, startService } from './release-server.mjs';

const [build, outDir, scratch] = process.argv.slice(2);
if (!build || !outDir || !scratch) {
  console.error('usage: node update-e2e.mjs <build dir> <output folder> <scratch folder>');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const CURRENT = path.join(build, 'host/brask-tallyhold');
const NEXT = path.join(build, 'host/brask-tallyhold-next');
const SERVICE = path.join(build, 'service/tallyhold-service');
const KEYS = path.join(build, 'update-test-key');

const cache = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8');
const cached = (name) => cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm'))?.[1] ?? '';
const endpoint = new URL(cached('TALLYHOLD_UPDATE_ENDPOINT'));
const extraCa = cached('TALLYHOLD_UPDATE_EXTRA_CA');
const nextVersion = cached('TALLYHOLD_TEST_NEXT_VERSION');

const { check, fail, summarize } = checkList('update-e2e');
const sha = (file) => createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// ---------------------------------------------------------------- set-up

// A signed release of the next version, as the release script writes it.
function makeRelease(dir) {
  const manifest = makeSignedRelease({
    root: ROOT,
    keys: KEYS,
    version: nextVersion,
    port: endpoint.port,
    dir,
    notes: 'Update test release',
    programs: ['--binary', NEXT],
  });
  return {
    dir,
    manifest,
    file: path.join(dir, `brask-tallyhold-${nextVersion}-linux-x86_64`),
  };
}

// The folder the service serves; it reads it on every request.
const releases = path.join(scratch, 'releases');
function serveReleases(from) {
  fs.rmSync(releases, { recursive: true, force: true });
  fs.mkdirSync(releases);
  if (from) fs.cpSync(from, releases, { recursive: true });
}

const bannerText = (session) =>
  session.execute(`return document.querySelector('.update-banner')?.textContent ?? null`);

// Watches the banner and the console from now on.
const WATCH = `
  window.__bannerTexts = [];
  const record = () => {
    const banner = document.querySelector('.update-banner');
    const text = banner ? banner.textContent : null;
    if (window.__bannerTexts.at(-1) !== text) window.__bannerTexts.push(text);
  };
  record();
  new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
  window.__consoleEntries = [];
  for (const level of ['log', 'info', 'warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      window.__consoleEntries.push(args.map((a) => (a instanceof Error ? 'Error: ' + a.message : String(a))).join(' '));
      original(...args);
    };
  }
  return true;`;
const seen = (session) =>
  session.execute('return { banner: window.__bannerTexts, console: window.__consoleEntries }');

function screenshotWindow(name) {
  const file = path.join(outDir, name);
  execFileSync('import', ['-window', 'root', file]);
  // Cropped to the window when it can be found (it may be going, mid-restart).
  try {
    const { x, y, width, height } = windowGeometry(xwindow('BRASK-Tallyhold'));
    execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', file]);
  } catch {
    // the whole screen, then
  }
  const value = spread(file);
  if (!(value > 0.01)) throw new Error(`${name} looks blank (spread ${value})`);
  return file;
}

const exeOf = (pid) => {
  try {
    return fs.readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
};
const requestsFor = (relay, kind, from = 0) =>
  relay.log
    .slice(from)
    .filter((r) =>
      kind === 'files'
        ? r.path.startsWith('/api/updates/files/')
        : r.path === '/api/updates/latest',
    );

// ---------------------------------------------------------------- the run

let service;
let relay;
const hosts = [];
function cleanUp() {
  for (const host of hosts) host.kill();
  service?.stop();
  relay?.close();
}
function abandon(reason) {
  fail(reason, reason);
  cleanUp();
  process.exit(summarize());
}
process.on('SIGINT', () => abandon('interrupted'));
process.on('SIGTERM', () => abandon('interrupted'));
setTimeout(() => abandon('the whole test took longer than 5 minutes'), 300000).unref();

const started = Date.now();
try {
  if (endpoint.protocol !== 'https:' || endpoint.hostname !== '127.0.0.1') {
    throw new Error(
      `the test build's update endpoint is ${endpoint}; build with ` +
        '-DTALLYHOLD_UPDATE_ENDPOINT=https://127.0.0.1:<port>/api/updates/latest',
    );
  }
  const pki = makePki(path.join(scratch, 'pki'), [extraCa]);
  const good = makeRelease(path.join(scratch, 'release-good'));
  // The same release with one byte of the program flipped; the signature stays.
  const tampered = path.join(scratch, 'release-tampered');
  fs.cpSync(good.dir, tampered, { recursive: true });
  const tamperedFile = path.join(tampered, path.basename(good.file));
  const bytes = fs.readFileSync(tamperedFile);
  bytes[Math.floor(bytes.length / 2)] ^= 0x01;
  fs.writeFileSync(tamperedFile, bytes);

  // The same signed release offered as 9.9.9: a manifest anyone controlling
  // the endpoint could write.
  const relabelled = path.join(scratch, 'release-relabelled');
  fs.cpSync(good.dir, relabelled, { recursive: true });
  fs.rmSync(path.join(relabelled, `brask-tallyhold-${nextVersion}.json`));
  fs.writeFileSync(
    path.join(relabelled, 'brask-tallyhold-9.9.9.json'),
    JSON.stringify({ ...good.manifest, version: '9.9.9' }),
  );

  serveReleases(good.dir);
  service = await startService({ service: SERVICE, pki, releases, scratch });
  relay = await startRelay(pki, service.port, Number(endpoint.port));

  const appDir = path.join(scratch, 'app');
  const app = path.join(appDir, 'brask-tallyhold');
  const installCurrent = () => {
    fs.rmSync(appDir, { recursive: true, force: true });
    fs.mkdirSync(appDir);
    fs.copyFileSync(CURRENT, app);
    fs.chmodSync(app, 0o755);
  };
  const currentSha = sha(CURRENT);
  const nextSha = sha(NEXT);

  await check('the release script signs the build once for each Linux key', async () => {
    const platforms = good.manifest.platforms;
    expectEqual(Object.keys(platforms).sort(), ['linux-x86_64', 'linux-x86_64-bin'], 'keys');
    expectEqual(platforms['linux-x86_64'].url, platforms['linux-x86_64-bin'].url, 'one file');
    expectEqual(good.manifest.version, nextVersion, 'version');
    expectEqual(sha(good.file), nextSha, 'released program');
    for (const key of Object.keys(platforms)) {
      const signature = Buffer.from(platforms[key].signature, 'base64').toString().split('\n');
      expectEqual(
        [signature[0].startsWith('untrusted comment: '), signature[2]],
        [true, `trusted comment: BRASK-Tallyhold ${nextVersion} ${key}`],
        `the signature under ${key}`,
      );
    }
  });

  // ------------------------------------------------ 0.6.0 -> 0.6.1
  installCurrent();
  relay.hold('files');
  let host = await startInspectableHost(app);
  hosts.push(host);
  let attached = await attachTo(host);
  let session = attached.session;

  await check(`the ${'0.6.0'} build checks, shows the banner and downloads`, async () => {
    expectEqual((await bridgeCall(session, 'app.version')).value, '0.6.0', 'running version');
    await waitFor(async () => (await bannerText(session)) === `Updating to v${nextVersion}…`, {
      what: 'the banner',
      timeoutMs: 30000,
    });
    const [latest] = requestsFor(relay, 'latest');
    expectEqual(
      {
        accept: latest.headers.accept,
        agent: latest.headers['user-agent'],
        others: Object.keys(latest.headers).filter(
          (h) => !['host', 'accept', 'user-agent'].includes(h),
        ),
      },
      {
        accept: 'application/json',
        agent: 'BRASK-Tallyhold-updater/0.6.0',
        others: [],
      },
      'the check request',
    );
    await waitFor(() => requestsFor(relay, 'files').length === 1, {
      what: 'the download request',
    });
    const [download] = requestsFor(relay, 'files');
    expectEqual(
      [download.path, download.headers.accept, download.headers['user-agent']],
      [
        new URL(good.manifest.platforms['linux-x86_64-bin'].url).pathname,
        'application/octet-stream',
        'BRASK-Tallyhold-updater/0.6.0',
      ],
      'the download request',
    );
    await session.execute(WATCH);
    screenshotWindow('banner-desktop-downloading-neon.png');
  });

  const beforeRestart = relay.log.length;
  await check(
    'it replaces its own file, shows "Restarting…" and restarts as the new version',
    async () => {
      relay.release('files');
      await waitFor(async () => (await seen(session)).banner.includes('Restarting…'), {
        what: '"Restarting…"',
        intervalMs: 30,
        timeoutMs: 60000,
      }).catch(async (error) => {
        throw new Error(
          `${error.message}; saw ${JSON.stringify(await seen(session).catch(String))}; ` +
            `requests ${JSON.stringify(relay.log.map((r) => [r.path, r.status, r.error]))}`,
        );
      });
      try {
        screenshotWindow('banner-desktop-restarting-neon.png');
      } catch (error) {
        console.log(`  (no screenshot of "Restarting…": ${error.message})`);
      }
      // The same process runs the new file: exec'd, not started anew.
      await waitFor(() => exeOf(host.pid) === app, {
        what: 'the process to run the replaced file',
        timeoutMs: 30000,
      });
      expectEqual(sha(app), nextSha, 'the program file');
      expectEqual(fs.readdirSync(appDir), ['brask-tallyhold'], 'the program folder');
      if ((fs.statSync(app).mode & 0o777) !== 0o755)
        throw new Error('the new file is not executable');
      await attached.detach();
      attached = await attachTo(host);
      session = attached.session;
      expectEqual((await bridgeCall(session, 'app.version')).value, nextVersion, 'running version');
    },
  );

  await check('the restarted program skips one check, removing "th-just-updated"', async () => {
    if (exeOf(host.pid) !== app || sha(app) !== nextSha) throw new Error('no update was installed');
    await sleep(1500);
    expectEqual(
      await session.execute(`return localStorage.getItem('th-just-updated')`),
      null,
      'marker',
    );
    expectEqual(requestsFor(relay, 'latest', beforeRestart).length, 0, 'checks after the restart');
    expectEqual(await bannerText(session), null, 'banner');
  });

  await check('the start after that checks again and finds nothing newer', async () => {
    if (sha(app) !== nextSha) throw new Error('no update was installed');
    // The next runs show the banner in a light theme.
    await session.execute(`localStorage.setItem('th_theme', 'atlas')`);
    await attached.detach();
    await host.stop();
    const before = relay.log.length;
    host = await startInspectableHost(app);
    hosts.push(host);
    attached = await attachTo(host);
    session = attached.session;
    try {
      await waitFor(() => requestsFor(relay, 'latest', before).some((r) => r.status !== null), {
        what: 'the check',
      });
      await session.execute(WATCH);
      await sleep(1500);
      expectEqual((await bridgeCall(session, 'app.version')).value, nextVersion, 'running version');
      expectEqual(requestsFor(relay, 'files', before).length, 0, 'downloads');
      expectEqual((await seen(session)).banner, [null], 'banner');
    } finally {
      await attached.detach();
      await host.stop();
    }
  });

  // ------------------------------------------------ a tampered file
  await check(
    'a tampered file is refused: banner gone, "[updater]" logged, program unchanged',
    async () => {
      installCurrent();
      // What an update killed mid-download left beside the program.
      const leftover = path.join(appDir, '.brask-tallyhold.update-Kil1ed');
      fs.writeFileSync(leftover, 'half a program');
      serveReleases(tampered);
      relay.hold('files');
      const before = relay.log.length;
      host = await startInspectableHost(app);
      hosts.push(host);
      attached = await attachTo(host);
      session = attached.session;
      expectEqual(fs.existsSync(leftover), false, 'the partial file left by a killed update');
      await waitFor(async () => (await bannerText(session)) === `Updating to v${nextVersion}…`, {
        what: 'the banner',
        timeoutMs: 30000,
      });
      await session.execute(WATCH);
      screenshotWindow('banner-desktop-downloading-atlas.png');
      relay.release('files');
      await waitFor(async () => (await seen(session)).banner.at(-1) === null, {
        what: 'the banner to go',
        timeoutMs: 60000,
      });
      await sleep(500);
      const { banner, console: entries } = await seen(session);
      expectEqual(banner, [`Updating to v${nextVersion}…`, null], 'banner texts');
      const updater = entries.filter((text) => text.startsWith('[updater]'));
      expectEqual(
        updater,
        ["[updater] Error: the update's signature does not match the downloaded file"],
        'console',
      );
      expectEqual(
        requestsFor(relay, 'files', before).map((r) => r.status),
        [200],
        'download',
      );
      expectEqual(sha(app), currentSha, 'the program file');
      expectEqual(fs.readdirSync(appDir), ['brask-tallyhold'], 'the program folder');
      expectEqual([alive(host.pid), exeOf(host.pid)], [true, app], 'the running program');
      expectEqual(
        await session.execute(`return localStorage.getItem('th-just-updated')`),
        null,
        'marker',
      );
    },
  );

  // ------------------------------------------------ 204 and 500
  // Reloads the page with the check held until the page is watched; gives the
  // request log's length before the reload.
  const reloadWatchingTheCheck = async (session) => {
    relay.hold('latest');
    const before = relay.log.length;
    await session.execute('location.reload()');
    await waitFor(
      async () =>
        (await session.execute('return window.__bannerTexts === undefined')) &&
        session.execute(`return document.readyState === 'complete'`),
      { what: 'the reloaded page' },
    );
    await session.execute(WATCH);
    relay.release('latest');
    return before;
  };
  await check('the 0.6.1 release offered as 9.9.9 is refused before it is downloaded', async () => {
    serveReleases(relabelled);
    const before = await reloadWatchingTheCheck(session);
    await waitFor(async () => (await seen(session)).console.length > 0, {
      what: 'the console entry',
      timeoutMs: 30000,
    });
    await sleep(1000);
    const { banner, console: entries } = await seen(session);
    expectEqual(
      entries,
      [
        `[updater] Error: the update's signature was made for "BRASK-Tallyhold ${nextVersion} ` +
          `linux-x86_64-bin", not for the offered "BRASK-Tallyhold 9.9.9 linux-x86_64-bin"`,
      ],
      'console',
    );
    expectEqual(banner.at(-1), null, 'the banner at the end');
    expectEqual(
      requestsFor(relay, 'latest', before).map((r) => r.status),
      [200],
      'the check',
    );
    expectEqual(requestsFor(relay, 'files', before).length, 0, 'downloads');
    expectEqual(sha(app), currentSha, 'the program file');
    expectEqual(fs.readdirSync(appDir), ['brask-tallyhold'], 'the program folder');
    expectEqual([alive(host.pid), exeOf(host.pid)], [true, app], 'the running program');
  });

  await check('a 204 answer shows nothing and logs nothing', async () => {
    serveReleases(null);
    const before = await reloadWatchingTheCheck(session);
    await waitFor(() => requestsFor(relay, 'latest', before).some((r) => r.status !== null), {
      what: 'the check',
    });
    await sleep(1500);
    expectEqual(
      requestsFor(relay, 'latest', before).map((r) => r.status),
      [204],
      'the check',
    );
    expectEqual(await seen(session), { banner: [null], console: [] }, 'banner and console');
  });

  await check('a 500 answer shows nothing and logs one "[updater]" entry', async () => {
    relay.failLatest(true);
    const before = await reloadWatchingTheCheck(session);
    await waitFor(async () => (await seen(session)).console.length > 0, {
      what: 'the console entry',
    });
    await sleep(1000);
    expectEqual(
      requestsFor(relay, 'latest', before).map((r) => r.status),
      [500],
      'the check',
    );
    expectEqual(
      await seen(session),
      {
        banner: [null],
        console: ['[updater] Error: no valid release could be fetched (status 500)'],
      },
      'banner and console',
    );
    expectEqual(sha(app), currentSha, 'the program file');
  });
  await attached.detach();
  await host.stop();
} catch (error) {
  fail(
    'set-up',
    `could not run the update test: ${error.stack ?? error.message}\n` +
      `${hosts.at(-1)?.stderr() ?? ''}`,
  );
} finally {
  cleanUp();
}

console.log(`update-e2e took ${((Date.now() - started) / 1000).toFixed(1)} s`);
process.exit(summarize());
