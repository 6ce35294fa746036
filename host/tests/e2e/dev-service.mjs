// The reference service with the development sign-in, for the desktop tests.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { sleep, waitFor } from './webdriver.mjs';

const portTaken = (port) =>
  new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });

/**
 * Starts the service on 127.0.0.1:port; `logFile`, when given, receives its
 * standard error. `signIn` replaces the development sign-in with other
 * sign-in flags (a provider's stand-in).
 */
export async function startDevService({
  binary,
  port,
  database,
  logFile,
  signIn = ['--dev-signin'],
}) {
  // Other test runs may hold the port for a while; wait for it rather than fail at once.
  await waitFor(async () => !(await portTaken(port)), {
    what: `127.0.0.1:${port} to be free (something else listens there)`,
    timeoutMs: 60000,
    intervalMs: 500,
  });
  const child = spawn(binary, ['--listen', `127.0.0.1:${port}`, ...signIn, '--db', database], {
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  let exited = false;
  const log = logFile ? fs.createWriteStream(logFile) : null;
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    log?.write(chunk);
  });
  child.on('exit', () => (exited = true));
  await waitFor(
    async () => {
      if (exited) throw new Error(`the service ended: ${stderr}`);
      return (await fetch(`http://127.0.0.1:${port}/api/v1/roles`)).status > 0;
    },
    { what: 'the service to answer', timeoutMs: 15000 },
  );
  await sleep(200);
  if (exited) throw new Error(`the service ended: ${stderr}`);
  return {
    stop() {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    },
  };
}
