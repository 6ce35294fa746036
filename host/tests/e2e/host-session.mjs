// The host as the end-to-end scripts drive it: started by the script itself
// with WebKit's inspector address set, so a WebKitWebDriver can attach to it,
// again after the host restarted itself (the restarted process serves the
// same address); and the bridge called from the page a session shows.
import { spawn } from 'node:child_process';
import { alive } from './desktop.mjs';
import { freePort, newSession, startDriver, waitFor } from './webdriver.mjs';

// Starts `program --automation` in its own process group.
export async function startInspectableHost(program, env = process.env) {
  const inspector = `127.0.0.1:${await freePort()}`;
  const child = spawn(program, ['--automation'], {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: inspector },
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const drivers = [];
  return {
    pid: child.pid,
    inspector,
    drivers,
    stderr: () => stderr,
    // Asks it to end (SIGTERM, so stored settings are written) and waits.
    async stop() {
      if (!alive(child.pid)) return;
      process.kill(child.pid, 'SIGTERM');
      await waitFor(() => !alive(child.pid), { what: 'the host to end', timeoutMs: 15000 });
    },
    // Ends the host, whatever it started and the drivers attached to it, at once.
    kill() {
      for (const driver of drivers) driver.stop();
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    },
  };
}

// A session on the running host's main window, once the interface has rendered.
export async function attachTo(host) {
  const driver = await startDriver({ target: host.inspector });
  host.drivers.push(driver);
  try {
    const session = await waitFor(() => newSession(driver), {
      what: 'a session on the host',
      timeoutMs: 20000,
      intervalMs: 300,
    });
    await waitFor(
      () =>
        session.execute(
          `return document.readyState === 'complete' && document.getElementById('root').childElementCount > 0`,
        ),
      { what: 'the interface to render' },
    );
    return {
      session,
      async detach() {
        await session.close();
        driver.stop();
      },
    };
  } catch (error) {
    driver.stop();
    throw error;
  }
}

// Calls the bridge from the page the session shows; resolves to {value} or {error}.
export const bridgeCall = (session, cmd, args = {}) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.tallyhold.postMessage({ cmd: arguments[0], args: arguments[1] })
       .then((value) => done({ value }), (error) => done({ error: String(error && error.message) }));`,
    [cmd, args],
  );
