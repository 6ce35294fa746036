// The Windows installer under Wine (run by run-windows-installer-test.sh on an
// Xvfb screen): a silent install of the test build's 0.6.0 program; its
// files, Start menu shortcut and Apps & features entry; the program started
// from the shortcut's target; an update to the signed 0.6.1 installer that
// scripts/release.sh makes, served over HTTPS as the Linux update test serves
// it, which the running program downloads, verifies and starts with
// /P /R /UPDATE /ARGS …; the new version running from the install folder with
// the player's settings kept; a silent uninstall that leaves nothing behind
// but the settings.
//
//   node windows-installer-test.mjs <build dir> <scratch folder>
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cdpSession } from '../../host/tests/e2e/cdp-session.mjs';
import { checkList, expectEqual } from '../../host/tests/e2e/checks.mjs';
import { bridgeCall } from '../../host/tests/e2e/host-session.mjs';
import {
  makePki,
  makeSignedRelease,
  startRelay,
  startService,
} from '../../host/tests/e2e/update/release-server.mjs';
import { sleep, waitFor } from '../../host/tests/e2e/webdriver.mjs';
import { readShellLink } from './shell-link.mjs';

const [build, scratch] = process.argv.slice(2);
if (!build || !scratch) {
  console.error('usage: node windows-installer-test.mjs <build dir> <scratch folder>');
  process.exit(2);
}
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WINDOWS_BUILD = path.join(build, 'windows');
const CURRENT_EXE = path.join(WINDOWS_BUILD, 'host/brask-tallyhold.exe');
const NEXT_EXE = path.join(WINDOWS_BUILD, 'host/brask-tallyhold-next.exe');
const LINUX_NEXT = path.join(build, 'host/brask-tallyhold-next');
const SERVICE = path.join(build, 'service/tallyhold-service');
const KEYS = path.join(build, 'update-test-key');
const PREFIX = path.join(build, 'wine-prefix');
// Wine starts a Linux program named by its Z: path; /usr/bin/chromium is a
// shell script, the program itself is in /usr/lib.
const CHROMIUM = process.env.TALLYHOLD_WINE_BROWSER ?? 'Z:\\usr\\lib\\chromium\\chromium';

// Settings of the Windows build, else of the Linux build it was made beside.
const cacheOf = (dir) => {
  try {
    return fs.readFileSync(path.join(dir, 'CMakeCache.txt'), 'utf8');
  } catch {
    return '';
  }
};
const caches = [cacheOf(WINDOWS_BUILD), cacheOf(build)];
const cached = (name) =>
  caches.map((c) => c.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm'))?.[1]).find(Boolean) ?? '';
const endpoint = new URL(cached('TALLYHOLD_UPDATE_ENDPOINT'));
const nextVersion = cached('TALLYHOLD_TEST_NEXT_VERSION') || '0.6.1';
// The test authority, where the Windows and the Linux build read it.
const trustedCaFiles = [
  ...new Set(caches.map((c) => c.match(/^TALLYHOLD_UPDATE_EXTRA_CA:[A-Z]+=(.+)$/m)?.[1])),
].filter((file) => file && file.startsWith('/'));

const { check, fail, summarize } = checkList('windows-installer');
const sha = (file) => createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// ---------------------------------------------------------------- Wine

const findTool = (names) =>
  names.find((name) => name.startsWith('/') && fs.existsSync(name)) ??
  names.find((name) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0);
const WINE = findTool(['wine64', '/usr/lib/wine/wine64']);
const WINESERVER = findTool(['wineserver', '/usr/lib/wine/wineserver']);
const wineEnv = {
  ...process.env,
  WINEPREFIX: PREFIX,
  WINEDLLOVERRIDES: 'winemenubuilder.exe=d;mscoree=d;mshtml=d',
  WINEDEBUG: '-all',
  // Linux Chromium runs as root here; it needs these to start at all.
  TALLYHOLD_BROWSER_ARGS: '--no-sandbox --disable-gpu --disable-dev-shm-usage',
};
// Runs a Windows program to its end; { status, stdout, stderr }.
const wine = (args, timeoutMs = 120000) =>
  spawnSync(WINE, args, { env: wineEnv, encoding: 'utf8', timeout: timeoutMs });
const wineserverWait = () =>
  spawnSync(WINESERVER, ['-w'], {
    env: wineEnv,
    timeout: 60000,
    stdio: 'ignore',
  });
const wineserverKill = () =>
  spawnSync(WINESERVER, ['-k'], {
    env: wineEnv,
    timeout: 30000,
    stdio: 'ignore',
  });

const user = os.userInfo().username;
const LOCAL = path.join(PREFIX, 'drive_c/users', user, 'AppData/Local');
const INSTALL_DIR = path.join(LOCAL, 'Programs/BRASK-Tallyhold');
const SETTINGS_DIR = path.join(LOCAL, 'com.brask.tallyhold');
const SHORTCUT = path.join(
  PREFIX,
  'drive_c/users',
  user,
  'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/BRASK-Tallyhold.lnk',
);
const WIN_INSTALL_DIR = `C:\\users\\${user}\\AppData\\Local\\Programs\\BRASK-Tallyhold`;
const WIN_PROGRAM = `${WIN_INSTALL_DIR}\\brask-tallyhold.exe`;
const UNINSTALL_KEY =
  'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.brask.tallyhold';

// C:\… inside the prefix as a Linux path.
function unixPath(windowsPath) {
  const match = /^([A-Za-z]):\\(.*)$/.exec(windowsPath);
  if (!match || match[1].toLowerCase() !== 'c') throw new Error(`not on C: ${windowsPath}`);
  return path.join(PREFIX, 'drive_c', ...match[2].split('\\').filter(Boolean));
}

// The values of a registry key, or null when it is not there.
function registryValues(key) {
  const result = wine(['reg', 'query', key]);
  if (result.status !== 0) return null;
  const values = {};
  for (const line of result.stdout.split(/\r?\n/)) {
    const match = /^ {4}(.+?) {4}(REG_\w+) {4}(.*)$/.exec(line);
    if (match) values[match[1]] = match[2] === 'REG_DWORD' ? Number(match[3]) : match[3];
  }
  return values;
}

// Wine processes whose command line names `exe` (a Windows path), as
// { pid, commandLine }: Wine shows a program's Windows command line.
function processesOf(exe) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let commandLine;
    try {
      commandLine = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ').trim();
    } catch {
      continue;
    }
    if (commandLine.toLowerCase().includes(exe.toLowerCase())) {
      found.push({ pid: Number(pid), commandLine });
    }
  }
  return found;
}

function listing(dir) {
  return fs.existsSync(dir) ? fs.readdirSync(dir).sort() : null;
}

// ---------------------------------------------------------------- the page

// The main window's DevTools port: the test build's browser writes
// DevToolsActivePort into the window's profile folder under the settings.
const PORT_FILE = path.join(SETTINGS_DIR, 'browser-profile/main/DevToolsActivePort');
const removePortFiles = () => fs.rmSync(PORT_FILE, { force: true });
const devToolsPort = () =>
  fs.existsSync(PORT_FILE) ? fs.readFileSync(PORT_FILE, 'utf8').split('\n')[0] : undefined;
const installed = () => listing(INSTALL_DIR);

// Attaches to the main window of the program started last (its port file is
// removed before the start) once the interface has rendered: { browser, session }.
async function attachToWindow() {
  const require = createRequire(path.join(ROOT, 'ui/package.json'));
  const { chromium } = require('playwright-core');
  return waitFor(
    async () => {
      const port = devToolsPort();
      if (!port) return null;
      const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 5000 });
      const page = browser
        .contexts()
        .flatMap((c) => c.pages())
        .find((p) => p.url().startsWith('http://127.0.0.1:'));
      if (!page) {
        await browser.close().catch(() => {});
        return null;
      }
      const session = cdpSession(page, new URL(page.url()).origin);
      await waitFor(
        () =>
          session.execute(
            `return document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0`,
          ),
        { what: 'the interface to render', timeoutMs: 30000 },
      );
      return { browser, session };
    },
    {
      what: "the program's window over DevTools",
      timeoutMs: 90000,
      intervalMs: 500,
    },
  );
}

const versionOf = async (session) => {
  const answer = await bridgeCall(session, 'app.version');
  if (answer.error) throw new Error(`app.version: ${answer.error}`);
  return answer.value;
};
const bannerText = (session) =>
  session.execute(`return document.querySelector('.update-banner')?.textContent ?? null`);

// ---------------------------------------------------------------- set-up

const releases = path.join(scratch, 'releases');
const makeRelease = (dir) =>
  makeSignedRelease({
    root: ROOT,
    keys: KEYS,
    version: nextVersion,
    port: endpoint.port,
    dir,
    notes: 'Windows installer test release',
    programs: ['--binary', LINUX_NEXT, '--windows-binary', NEXT_EXE],
  });

function buildInstaller(version, exe, out, env = {}) {
  execFileSync(
    'bash',
    [
      path.join(ROOT, 'packaging/windows/build-installer.sh'),
      path.join(scratch, 'installer-work'),
      version,
      exe,
      out,
    ],
    { stdio: 'pipe', env: { ...process.env, ...env } },
  );
  return out;
}

// A clean slate in the reused prefix: no install, shortcut, entry or settings.
function forgetEarlierRuns() {
  wineserverKill();
  for (const dir of [INSTALL_DIR, SETTINGS_DIR]) fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(SHORTCUT, { force: true });
  wine(['reg', 'delete', UNINSTALL_KEY, '/f']);
}

// The program's own arguments: handed on by the installer's /ARGS.
const programArguments = ['--automation', `--browser=${CHROMIUM}`];

const programs = [];
function startProgram(windowsPath, cwd) {
  const child = spawn(WINE, [windowsPath, ...programArguments], {
    env: wineEnv,
    cwd,
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const program = { child, stderr: () => stderr };
  programs.push(program);
  return program;
}

// Ends the installed program by closing its window's browser (the program
// ends with it), else by ending Wine's processes.
async function endProgram(attached) {
  if (attached) {
    try {
      const cdp = await attached.browser.newBrowserCDPSession();
      await cdp.send('Browser.close');
    } catch {
      // the connection goes with the browser
    }
  }
  const ended = await waitFor(() => processesOf(WIN_PROGRAM).length === 0, {
    what: 'the program to end',
    timeoutMs: 15000,
  }).catch(() => false);
  if (!ended) wineserverKill();
  wineserverWait();
}

// ---------------------------------------------------------------- the run

let service;
let relay;
function cleanUp() {
  service?.stop();
  relay?.close();
  wineserverKill();
}
function abandon(reason) {
  fail(reason, reason);
  cleanUp();
  process.exit(summarize());
}
process.on('SIGINT', () => abandon('interrupted'));
process.on('SIGTERM', () => abandon('interrupted'));
setTimeout(() => abandon('the whole test took longer than 8 minutes'), 480000).unref();

const started = Date.now();
const requestsFor = (kind, from = 0) =>
  relay.log
    .slice(from)
    .filter((r) =>
      kind === 'files'
        ? r.path.startsWith('/api/updates/files/')
        : r.path === '/api/updates/latest',
    );
let attached;
try {
  for (const file of [CURRENT_EXE, NEXT_EXE, LINUX_NEXT, SERVICE, path.join(KEYS, 'update.key')]) {
    if (!fs.existsSync(file)) throw new Error(`missing ${file}: build the test build first`);
  }
  if (endpoint.protocol !== 'https:' || endpoint.hostname !== '127.0.0.1') {
    throw new Error(`the test build's update endpoint is ${endpoint}, not https://127.0.0.1:…`);
  }
  if (!fs.existsSync(path.join(PREFIX, 'system.reg'))) {
    const boot = wine(['wineboot', '-i'], 180000);
    if (boot.status !== 0) throw new Error(`wineboot failed: ${boot.stderr}`);
  }
  forgetEarlierRuns();

  const pki = makePki(path.join(scratch, 'pki'), trustedCaFiles);
  const installer = buildInstaller(
    '0.6.0',
    CURRENT_EXE,
    path.join(scratch, 'brask-tallyhold-0.6.0-windows-x86_64-setup.exe'),
  );
  const manifest = makeRelease(releases);
  service = await startService({ service: SERVICE, pki, releases, scratch });
  relay = await startRelay(pki, service.port, Number(endpoint.port));

  await check('release.sh signs the Windows installer under both Windows keys', async () => {
    const entries = manifest.platforms;
    expectEqual(
      Object.keys(entries).sort(),
      ['linux-x86_64', 'linux-x86_64-bin', 'windows-x86_64', 'windows-x86_64-nsis'],
      'manifest keys',
    );
    const url = entries['windows-x86_64-nsis'].url;
    expectEqual(entries['windows-x86_64'].url, url, 'one installer for both keys');
    const file = path.join(releases, path.basename(new URL(url).pathname));
    expectEqual(
      path.basename(file),
      `brask-tallyhold-${nextVersion}-windows-x86_64-setup.exe`,
      'installer name',
    );
    expectEqual(fs.readFileSync(file).subarray(0, 2).toString(), 'MZ', 'installer start');
    for (const key of ['windows-x86_64-nsis', 'windows-x86_64']) {
      const signature = Buffer.from(entries[key].signature, 'base64');
      expectEqual(
        signature.toString().split('\n')[2],
        `trusted comment: BRASK-Tallyhold ${nextVersion} ${key}`,
        `the trusted comment under ${key}`,
      );
      const sigFile = path.join(scratch, `${key}.minisig`);
      fs.writeFileSync(sigFile, signature);
      execFileSync('minisign', [
        '-V',
        '-q',
        '-p',
        path.join(KEYS, 'update.pub'),
        '-m',
        file,
        '-x',
        sigFile,
      ]);
    }
  });

  await check(
    'a silent install puts the program, shortcut and Apps & features entry in place',
    async () => {
      const result = wine([installer, '/S']);
      expectEqual(result.status, 0, 'installer exit status');
      expectEqual(installed(), ['brask-tallyhold.exe', 'uninstall.exe'], 'install folder');
      expectEqual(sha(path.join(INSTALL_DIR, 'brask-tallyhold.exe')), sha(CURRENT_EXE), 'program');
      const values = registryValues(UNINSTALL_KEY);
      if (!values) throw new Error('no uninstall entry in HKCU');
      const size = values.EstimatedSize;
      delete values.EstimatedSize;
      expectEqual(
        values,
        {
          DisplayName: 'BRASK-Tallyhold',
          DisplayVersion: '0.6.0',
          Publisher: 'BRASK',
          DisplayIcon: `"${WIN_PROGRAM}",0`,
          InstallLocation: WIN_INSTALL_DIR,
          UninstallString: `"${WIN_INSTALL_DIR}\\uninstall.exe"`,
          QuietUninstallString: `"${WIN_INSTALL_DIR}\\uninstall.exe" /S`,
          NoModify: 1,
          NoRepair: 1,
        },
        'uninstall entry',
      );
      const onDisk = ['brask-tallyhold.exe', 'uninstall.exe']
        .map((f) => fs.statSync(path.join(INSTALL_DIR, f)).size)
        .reduce((a, b) => a + b, 0);
      if (Math.abs(size - onDisk / 1024) > 8) {
        throw new Error(`EstimatedSize ${size} KiB for ${Math.round(onDisk / 1024)} KiB of files`);
      }
      const link = readShellLink(fs.readFileSync(SHORTCUT));
      expectEqual(
        [link.target, link.workingDir, link.arguments],
        [WIN_PROGRAM, WIN_INSTALL_DIR, ''],
        'the Start menu shortcut',
      );
    },
  );

  // ------------------------------------------------ start, then update
  relay.hold('files');
  await check('the program starts from the shortcut and offers 0.6.1', async () => {
    const link = readShellLink(fs.readFileSync(SHORTCUT));
    const target = link.target;
    if (!fs.existsSync(unixPath(target)))
      throw new Error(`the shortcut's target ${target} is missing`);
    removePortFiles();
    startProgram(target, unixPath(link.workingDir));
    attached = await attachToWindow();
    expectEqual(await versionOf(attached.session), '0.6.0', 'running version');
    const running = processesOf(WIN_PROGRAM);
    if (running.length === 0) throw new Error(`no process runs ${WIN_PROGRAM}`);
    await waitFor(
      async () => (await bannerText(attached.session)) === `Updating to v${nextVersion}…`,
      {
        what: 'the update banner',
        timeoutMs: 30000,
      },
    ).catch(async (error) => {
      // Why: the check once more, with the console watched.
      const entries = [];
      attached.session.page.on('console', (m) => entries.push(m.text()));
      await attached.session.page.reload().catch(() => {});
      await sleep(10000);
      throw new Error(
        `${error.message}; requests ${JSON.stringify(relay.log.map((r) => [r.path, r.status]))}; ` +
          `console after a reload: ${JSON.stringify(entries.filter((e) => e.includes('[updater]')))}`,
      );
    });
    // A setting of the player's, kept by the browser profile in the settings folder.
    await attached.session.execute(`localStorage.setItem('th_theme', 'atlas')`);
  });

  const answeredChecks = () => requestsFor('latest').filter((r) => r.status !== null).length;
  let checksBeforeUpdate = 0;
  await check(
    'the program downloads the installer, starts it with /P /R /UPDATE /ARGS and ends',
    async () => {
      if (!attached) throw new Error('the program did not start');
      const oldPids = processesOf(WIN_PROGRAM).map((p) => p.pid);
      checksBeforeUpdate = answeredChecks();
      // The new version's browser writes it anew.
      removePortFiles();
      relay.release('files');
      await waitFor(() => requestsFor('files').some((r) => r.status !== null), {
        what: 'the download',
        timeoutMs: 30000,
      });
      const [download] = requestsFor('files');
      expectEqual(
        [download.path, download.status, download.headers.accept],
        [
          new URL(manifest.platforms['windows-x86_64-nsis'].url).pathname,
          200,
          'application/octet-stream',
        ],
        'the download request',
      );
      await waitFor(() => oldPids.every((pid) => !fs.existsSync(`/proc/${pid}`)), {
        what: 'the 0.6.0 program to end',
        timeoutMs: 60000,
      });
      await attached.browser.close().catch(() => {});
      attached = null;
    },
  );

  await check(
    '0.6.1 runs from the install folder with its arguments and settings kept',
    async () => {
      attached = await attachToWindow().catch((error) => {
        const browsers = processesOf('--app=').map((p) => p.commandLine.slice(0, 160));
        throw new Error(
          `${error.message}; installed ${registryValues(UNINSTALL_KEY)?.DisplayVersion}, ` +
            `program file is ${sha(path.join(INSTALL_DIR, 'brask-tallyhold.exe')) === sha(NEXT_EXE) ? 'new' : 'old'}, ` +
            `running ${JSON.stringify(processesOf(WIN_PROGRAM).map((p) => p.commandLine))}, ` +
            `browsers ${JSON.stringify(browsers)}, install folder ${JSON.stringify(listing(INSTALL_DIR))}`,
        );
      });
      expectEqual(await versionOf(attached.session), nextVersion, 'running version');
      const running = processesOf(WIN_PROGRAM);
      if (!running.some((p) => programArguments.every((a) => p.commandLine.includes(a)))) {
        throw new Error(
          `no ${WIN_PROGRAM} with ${programArguments.join(' ')}: ${JSON.stringify(running)}`,
        );
      }
      expectEqual(
        sha(path.join(INSTALL_DIR, 'brask-tallyhold.exe')),
        sha(NEXT_EXE),
        'program file',
      );
      expectEqual(installed(), ['brask-tallyhold.exe', 'uninstall.exe'], 'install folder');
      expectEqual(registryValues(UNINSTALL_KEY)?.DisplayVersion, nextVersion, 'DisplayVersion');
      expectEqual(readShellLink(fs.readFileSync(SHORTCUT)).target, WIN_PROGRAM, 'shortcut');
      expectEqual(
        await attached.session.execute(`return localStorage.getItem('th_theme')`),
        'atlas',
        'the setting made in 0.6.0',
      );
    },
  );

  await check('the new version checks again and downloads nothing', async () => {
    // Counted from before the update: 0.6.1 may have checked while it was attached to.
    await waitFor(() => answeredChecks() > checksBeforeUpdate, {
      what: "0.6.1's check",
      timeoutMs: 30000,
    });
    await sleep(1500);
    expectEqual(requestsFor('files').length, 1, 'downloads');
    expectEqual(await bannerText(attached.session), null, 'banner');
  });

  // ------------------------------------------------ a program that runs on
  const runSetup = (file, args) =>
    new Promise((resolve) => {
      const child = spawn(WINE, [file, ...args], {
        env: wineEnv,
        stdio: 'ignore',
      });
      child.on('exit', (status) => resolve(status));
    });
  const nextSetup = path.join(releases, `brask-tallyhold-${nextVersion}-windows-x86_64-setup.exe`);
  await check(
    'an update fails clearly, changing nothing, when the program never ends',
    async () => {
      const impatient = buildInstaller(
        nextVersion,
        NEXT_EXE,
        path.join(scratch, 'impatient-setup.exe'),
        { TALLYHOLD_INSTALLER_WAIT_SECONDS: '2' },
      );
      const before = sha(path.join(INSTALL_DIR, 'brask-tallyhold.exe'));
      const status = await runSetup(impatient, ['/S', '/UPDATE']);
      expectEqual(status, 2, 'installer exit status');
      expectEqual(sha(path.join(INSTALL_DIR, 'brask-tallyhold.exe')), before, 'program file');
      if (processesOf(WIN_PROGRAM).length === 0) throw new Error('the program ended');
    },
  );

  await check('an update waits for the running program to end, then installs', async () => {
    let status = null;
    const setup = runSetup(nextSetup, ['/S', '/UPDATE']).then((s) => (status = s));
    await sleep(3000);
    expectEqual(status, null, 'the installer while the program runs');
    await endProgram(attached);
    attached = null;
    await Promise.race([setup, sleep(30000)]);
    expectEqual(status, 0, 'installer exit status');
    expectEqual(installed(), ['brask-tallyhold.exe', 'uninstall.exe'], 'install folder');
    expectEqual(processesOf(WIN_PROGRAM), [], 'programs started without /R');
  });

  await endProgram(attached);
  attached = null;

  // ------------------------------------------------ uninstall
  await check(
    'a silent uninstall removes the files, shortcut and entry, and keeps the settings',
    async () => {
      const quiet = registryValues(UNINSTALL_KEY)?.QuietUninstallString;
      const match = /^"([^"]+)" (.*)$/.exec(quiet ?? '');
      if (!match) throw new Error(`QuietUninstallString is ${quiet}`);
      const result = wine([match[1], ...match[2].split(' ')]);
      expectEqual(result.status, 0, 'uninstaller exit status');
      // The uninstaller runs on from a copy in the temporary folder.
      wineserverWait();
      expectEqual(fs.existsSync(INSTALL_DIR), false, 'the install folder is gone');
      expectEqual(fs.existsSync(SHORTCUT), false, 'the shortcut is gone');
      expectEqual(registryValues(UNINSTALL_KEY), null, 'the uninstall entry');
      expectEqual(fs.existsSync(path.join(SETTINGS_DIR, 'browser-port')), true, 'the settings');
    },
  );
} catch (error) {
  fail(
    'set-up',
    `could not run the Windows installer test: ${error.stack ?? error.message}\n` +
      programs.map((p) => p.stderr()).join('\n'),
  );
} finally {
  await attached?.browser.close().catch(() => {});
  cleanUp();
}

console.log(`windows-installer took ${((Date.now() - started) / 1000).toFixed(1)} s`);
process.exit(summarize());
