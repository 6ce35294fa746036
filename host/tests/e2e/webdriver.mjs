// A small WebDriver client for driving the desktop host through
// WebKitWebDriver. Shared by the host's end-to-end tests.
import { spawn } from 'node:child_process';
import net from 'node:net';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns a truthy value or the time is up.
export async function waitFor(
  probe,
  { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {},
) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

// Starts WebKitWebDriver in its own process group; `env` is handed on to
// the host it launches. With `target` ("127.0.0.1:PORT") it drives a host
// already running with WEBKIT_INSPECTOR_SERVER set to that address instead.
export async function startDriver({ env = process.env, target } = {}) {
  const port = await freePort();
  const args = [`--port=${port}`, ...(target ? [`--target=${target}`] : [])];
  const child = spawn('WebKitWebDriver', args, {
    env,
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const url = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${url}/status`)).ok, {
    what: 'WebKitWebDriver to listen',
    timeoutMs: 10000,
  });
  return {
    url,
    pid: child.pid,
    stderr: () => stderr,
    stop() {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    },
  };
}

async function command(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) {
    const error = new Error(`${method} ${url}: ${reply.value?.error}: ${reply.value?.message}`);
    error.webdriver = reply.value;
    throw error;
  }
  return reply.value;
}

// Launches the host binary and attaches to its main window; without a
// binary, attaches to the host the driver targets.
export async function newSession(driver, binary, args = []) {
  const value = await command('POST', `${driver.url}/session`, {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': binary ? { binary, args } : {},
      },
    },
  });
  const base = `${driver.url}/session/${value.sessionId}`;
  return {
    id: value.sessionId,
    capabilities: value.capabilities,
    execute: (script, scriptArgs = []) =>
      command('POST', `${base}/execute/sync`, { script, args: scriptArgs }),
    executeAsync: (script, scriptArgs = []) =>
      command('POST', `${base}/execute/async`, { script, args: scriptArgs }),
    navigate: (url) => command('POST', `${base}/url`, { url }),
    url: () => command('GET', `${base}/url`),
    title: () => command('GET', `${base}/title`),
    screenshot: async () => Buffer.from(await command('GET', `${base}/screenshot`), 'base64'),
    windowHandles: () => command('GET', `${base}/window/handles`),
    switchToWindow: (handle) => command('POST', `${base}/window`, { handle }),
    findElement: (css) => command('POST', `${base}/element`, { using: 'css selector', value: css }),
    click: (element) => command('POST', `${base}/element/${Object.values(element)[0]}/click`, {}),
    close: () => command('DELETE', base).catch(() => undefined),
  };
}
