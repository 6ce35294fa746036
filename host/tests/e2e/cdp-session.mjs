// The host's browser-window backend as the end-to-end scripts drive it: the
// test build started with --shell=browser --automation opens its main window
// in a browser with a DevTools port; playwright-core attaches over CDP. The
// session it gives has the same shape as webdriver.mjs's (execute,
// executeAsync, navigate, url, title, findElement, click, close), so the
// shared checks and bridgeCall run on either backend.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { alive } from './desktop.mjs';
import { waitFor } from './webdriver.mjs';

const require = createRequire(new URL('../../../ui/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const EMBEDDED = 'tallyhold://app';

// The data folder the host uses under XDG_DATA_HOME.
export const dataFolder = (env) => path.join(env.XDG_DATA_HOME, 'com.brask.tallyhold');
// Under Wine the profiles live in the prefix: the Wine run names their
// folder in TALLYHOLD_E2E_PROFILES.
export const profileFolder = (env, label) =>
  env.TALLYHOLD_E2E_PROFILES
    ? env.TALLYHOLD_E2E_PROFILES + label
    : path.join(dataFolder(env), 'browser-profile', label);

// A webdriver.mjs-like session on a playwright page; addresses of the
// embedded origin are read as the loopback origin's.
export function cdpSession(page, origin) {
  const address = (url) => (url.startsWith(EMBEDDED) ? origin + url.slice(EMBEDDED.length) : url);
  return {
    page,
    origin,
    execute: (script, args = []) =>
      page.evaluate(([body, values]) => new Function(body).apply(window, values), [script, args]),
    executeAsync: (script, args = []) =>
      page.evaluate(
        ([body, values]) =>
          new Promise((resolve) => new Function(body).apply(window, [...values, resolve])),
        [script, args],
      ),
    navigate: async (url) => {
      await page.goto(address(url));
    },
    url: async () => page.url(),
    title: () => page.title(),
    screenshot: () => page.screenshot(),
    findElement: async (css) => ((await page.$(css)) ? { css } : null),
    click: (element) => page.click(element.css),
    close: async () => undefined,
  };
}

// Browser processes (the ones showing a window: started with --app) whose
// profile is under `folder`.
export function browserWindows(folder) {
  const out = fs
    .readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map((pid) => {
      try {
        const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
        return { pid: Number(pid), args };
      } catch {
        return null;
      }
    })
    .filter(Boolean);
  return out.filter(
    ({ args }) =>
      args.some((a) => a.startsWith('--app=')) &&
      args.some((a) => a.startsWith(`--user-data-dir=${folder}`)),
  );
}

/**
 * Starts `binary --shell=browser --automation [extra]` with `env` and attaches
 * to its main window once the interface has rendered. Returns the host's
 * process, its standard error so far, the session, and stop/kill.
 */
export async function startBrowserHost(binary, env, extra = []) {
  fs.rmSync(path.join(profileFolder(env, 'main'), 'DevToolsActivePort'), {
    force: true,
  });
  const child = spawn(binary, ['--shell=browser', '--automation', ...extra], {
    env,
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  let exited = false;
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.on('exit', () => (exited = true));
  const host = {
    pid: child.pid,
    stderr: () => stderr,
    exited: () => exited,
    async stop() {
      if (!alive(child.pid)) return;
      process.kill(child.pid, 'SIGTERM');
      await waitFor(() => exited, {
        what: 'the host to end',
        timeoutMs: 15000,
      });
    },
    kill() {
      for (const { pid } of browserWindows(dataFolder(env))) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    },
  };
  try {
    return await attach(host, env);
  } catch (error) {
    host.kill();
    throw error;
  }
}

/**
 * Attaches `host` (from startBrowserHost) to the main window its program shows
 * now, such as after the program restarted itself in the same process: sets
 * its browser, context, origin and session once the interface has rendered.
 */
export async function attach(host, env) {
  const portFile = path.join(profileFolder(env, 'main'), 'DevToolsActivePort');
  const devtools = await waitFor(
    () => {
      if (host.exited()) throw new Error(`the host ended: ${host.stderr()}`);
      return fs.existsSync(portFile) && fs.readFileSync(portFile, 'utf8').split('\n')[0];
    },
    {
      what: 'the main window browser to open its DevTools port',
      timeoutMs: 30000,
    },
  );
  host.browser = await chromium.connectOverCDP(`http://127.0.0.1:${devtools}`);
  host.context = host.browser.contexts()[0];
  const page = await waitFor(
    () => host.context.pages().find((p) => p.url().startsWith('http://127.0.0.1:')),
    { what: 'the main window page' },
  );
  host.origin = new URL(page.url()).origin;
  host.session = cdpSession(page, host.origin);
  await waitFor(
    () =>
      host.session.execute(
        `return document.readyState === 'complete' && document.getElementById('root').childElementCount > 0`,
      ),
    { what: 'the interface to render' },
  );
  return host;
}
