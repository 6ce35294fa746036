// Browser end-to-end harness: starts the reference service on a fresh
// database, serving the built interface, and drives Debian's Chromium
// against it. One service per test file (startService in beforeAll,
// stopService in afterAll).
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './chromium';

export const SERVICE_HOST = '127.0.0.1';
// The interface has the service address built in, so another port needs an
// interface built for it (TALLYHOLD_SERVICE_URL=http://127.0.0.1:<port>).
export const SERVICE_PORT = Number(process.env.TALLYHOLD_E2E_PORT ?? 8787);
export const SERVICE_URL = `http://${SERVICE_HOST}:${SERVICE_PORT}`;

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const SERVICE_BIN = process.env.TALLYHOLD_SERVICE_BIN
  ? resolve(process.env.TALLYHOLD_SERVICE_BIN)
  : resolve(UI_DIR, '../build/service/tallyhold-service');
export const UI_DIST = process.env.TALLYHOLD_UI_DIST
  ? resolve(process.env.TALLYHOLD_UI_DIST)
  : resolve(UI_DIR, '../build/ui-dist');
const RESULTS_DIR = join(UI_DIR, 'test-results');

const START_TIMEOUT_MS = 20_000;
const STOP_TIMEOUT_MS = 5_000;

interface Running {
  child: ChildProcess;
  dataDir: string;
  extraArgs: string[];
  output: string[];
  exited: Promise<number | null>;
}

let running: Running | null = null;
let browser: Browser | null = null;

function killGroup(child: ChildProcess, signal: NodeJS.Signals): void {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// A crashed or interrupted test run must not leave the service behind.
const others = new Set<Running>();
process.on('exit', () => {
  if (running) killGroup(running.child, 'SIGKILL');
  for (const other of others) killGroup(other.child, 'SIGKILL');
});

// Free means nobody accepts connections there. A trial bind would also fail
// on the closed connections a previous service left in TIME-WAIT, which the
// service itself binds over.
function portIsFree(): Promise<boolean> {
  return new Promise((done) => {
    const probe = connect(SERVICE_PORT, SERVICE_HOST);
    probe.once('connect', () => {
      probe.destroy();
      done(false);
    });
    probe.once('error', () => done(true));
  });
}

// A service stopped by the previous test file may take a moment to let go of the port.
const PORT_WAIT_MS = 20_000;

async function portFreeWithin(ms: number): Promise<boolean> {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await portIsFree()) return true;
    if (Date.now() >= deadline) return false;
    await new Promise((r) => setTimeout(r, 250));
  }
}

/** The built scripts carry the service address they call. */
function builtForThisService(): boolean {
  const assets = join(UI_DIST, 'assets');
  if (!existsSync(assets)) return false;
  return readdirSync(assets)
    .filter((name) => name.endsWith('.js'))
    .some((name) => readFileSync(join(assets, name), 'latin1').includes(SERVICE_URL));
}

function recentOutput(output: string[]): string {
  const text = output.join('').trim();
  return text ? `\n--- service output ---\n${text.slice(-4000)}` : '';
}

async function waitUntilAnswering(current: Running, url: string): Promise<void> {
  const deadline = Date.now() + START_TIMEOUT_MS;
  let exitCode: number | null | undefined;
  void current.exited.then((code) => {
    exitCode = code;
  });
  while (Date.now() < deadline) {
    if (exitCode !== undefined) {
      throw new Error(
        `tallyhold-service exited (code ${exitCode}) before answering${recentOutput(current.output)}`,
      );
    }
    try {
      // Any HTTP answer means the listener is up.
      await fetch(`${url}/api/v1/roles`, { signal: AbortSignal.timeout(1000) });
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(
    `tallyhold-service did not answer on ${url} within ${START_TIMEOUT_MS} ms${recentOutput(current.output)}`,
  );
}

// The service on `port`, keeping its database in `dataDir`, in its own process
// group, with `extraArgs` (its sign-in among them) added to its command line.
function spawnService(port: number, dataDir: string, extraArgs: string[]): Running {
  const child = spawn(
    SERVICE_BIN,
    ['--listen', `${SERVICE_HOST}:${port}`, '--db', join(dataDir, 'db.sqlite'), ...extraArgs],
    { detached: true, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const output: string[] = [];
  child.stdout?.on('data', (chunk: Buffer) => output.push(chunk.toString()));
  child.stderr?.on('data', (chunk: Buffer) => output.push(chunk.toString()));
  const exited = new Promise<number | null>((done) => {
    child.once('exit', (code) => done(code));
    child.once('error', (error) => {
      output.push(`${error.message}\n`);
      done(-1);
    });
  });
  return { child, dataDir, extraArgs, output, exited };
}

async function endProcess(current: Running): Promise<void> {
  killGroup(current.child, 'SIGTERM');
  const stopped = await Promise.race([
    current.exited.then(() => true),
    new Promise<boolean>((r) => setTimeout(() => r(false), STOP_TIMEOUT_MS)),
  ]);
  if (!stopped) {
    killGroup(current.child, 'SIGKILL');
    await current.exited;
  }
}

/** A free loopback port, for a service or stand-in of a test's own. */
export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, SERVICE_HOST, () => {
      const { port: found } = probe.address() as { port: number };
      probe.close(() => done(found));
    });
  });
}

export interface ServiceProcess {
  url: string;
  /** What the service wrote so far, for error messages. */
  output: string[];
  stop: () => Promise<void>;
  /** Ends the process at once (SIGKILL), as a crash would. */
  kill: () => Promise<void>;
}

/**
 * A service of a test's own beside the main one, on `port`, started with
 * `args` (its sign-in settings, `--ui` and the like) on a fresh database that
 * `stop` removes.
 */
export async function startServiceProcess(port: number, args: string[]): Promise<ServiceProcess> {
  const url = `http://${SERVICE_HOST}:${port}`;
  const other = spawnService(port, mkdtempSync(join(tmpdir(), 'tallyhold-e2e-')), args);
  others.add(other);
  const stop = async () => {
    others.delete(other);
    await endProcess(other);
    rmSync(other.dataDir, { recursive: true, force: true });
  };
  try {
    await waitUntilAnswering(other, url);
  } catch (error) {
    await stop();
    throw error;
  }
  const kill = async () => {
    others.delete(other);
    killGroup(other.child, 'SIGKILL');
    await other.exited;
    rmSync(other.dataDir, { recursive: true, force: true });
  };
  return { url, output: other.output, stop, kill };
}

/** Another clan's service, with the development sign-in. The caller stops it. */
export function startOtherService(port: number, extraArgs: string[] = []): Promise<ServiceProcess> {
  return startServiceProcess(port, ['--dev-signin', ...extraArgs]);
}

export interface ServiceOptions {
  /** The interface folder to serve, read on every request; the built interface by default. */
  uiDir?: string;
}

/** Starts the service on a fresh database and Chromium; resolves once both are ready. */
export function startService(): Promise<void> {
  return startServiceWith({});
}

/** `startService`, with options. */
export async function startServiceWith(options: ServiceOptions): Promise<void> {
  if (running) throw new Error('the service is already started');
  if (!Number.isInteger(SERVICE_PORT) || SERVICE_PORT < 1 || SERVICE_PORT > 65535) {
    throw new Error(`TALLYHOLD_E2E_PORT is not a port number: ${process.env.TALLYHOLD_E2E_PORT}`);
  }
  if (!existsSync(SERVICE_BIN)) {
    throw new Error(
      `tallyhold-service not found at ${SERVICE_BIN} (set TALLYHOLD_SERVICE_BIN or build it)`,
    );
  }
  if (!existsSync(join(UI_DIST, 'index.html'))) {
    throw new Error(
      `no built interface at ${UI_DIST} (set TALLYHOLD_UI_DIST or build the interface)`,
    );
  }
  if (!builtForThisService()) {
    throw new Error(
      `the interface at ${UI_DIST} was built for another service address; build it with TALLYHOLD_SERVICE_URL=${SERVICE_URL}`,
    );
  }
  if (!(await portFreeWithin(PORT_WAIT_MS))) {
    throw new Error(
      `port ${SERVICE_PORT} on ${SERVICE_HOST} is busy: stop whatever listens there before running the browser tests`,
    );
  }

  const dataDir = mkdtempSync(join(tmpdir(), 'tallyhold-e2e-'));
  running = spawnService(SERVICE_PORT, dataDir, ['--dev-signin', '--ui', options.uiDir ?? UI_DIST]);

  try {
    await waitUntilAnswering(running, SERVICE_URL);
    browser = await launchChromium();
  } catch (error) {
    await stopService();
    throw error;
  }
}

/**
 * Ends the service's process as a crash or a shut-down server would, keeping
 * its database and the browser: pages then find nobody at the address.
 */
export async function cutService(): Promise<void> {
  if (!running) throw new Error('the service is not running');
  await endProcess(running);
}

/** Starts the service again, on the database and interface folder it had before the cut. */
export async function restoreService(): Promise<void> {
  if (!running) throw new Error('startService() has not run');
  if (!(await portFreeWithin(PORT_WAIT_MS))) {
    throw new Error(`port ${SERVICE_PORT} on ${SERVICE_HOST} is still busy after the cut`);
  }
  running = spawnService(SERVICE_PORT, running.dataDir, running.extraArgs);
  await waitUntilAnswering(running, SERVICE_URL);
}

/** Closes Chromium, ends the service's process group and removes its database. */
export async function stopService(): Promise<void> {
  const current = running;
  const openBrowser = browser;
  running = null;
  browser = null;
  if (openBrowser) await openBrowser.close().catch(() => undefined);
  if (!current) return;
  await endProcess(current);
  rmSync(current.dataDir, { recursive: true, force: true });
}

/** A page in a context of its own (own storage), addressed relative to the service. */
export async function newPage(): Promise<Page> {
  if (!browser) throw new Error('startService() has not run');
  const context = await browser.newContext({
    baseURL: SERVICE_URL,
    viewport: { width: 1280, height: 800 },
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error(`[page error] ${error.message}`));
  return page;
}

/**
 * Signs in through the real browser sequence: the sign-in page, its Google
 * button, the service's development sign-in form, back to the clan list.
 * Returns the stored token.
 */
export async function signIn(page: Page, email: string, name?: string): Promise<string> {
  await page.goto('/login');
  await page.getByRole('button', { name: /google/i }).click();
  await page.waitForURL(/\/api\/v1\/auth\/google\?/);
  await page.locator('input[name="email"]').fill(email);
  if (name !== undefined) await page.locator('input[name="name"]').fill(name);
  await page.locator('form [type="submit"]').click();
  await page.waitForURL(/\/clans$/);
  const token = await page.evaluate(() => localStorage.getItem('th_token'));
  if (!token) throw new Error(`signing in as ${email} stored no token`);
  return token;
}

/** Stores a token for the service's origin, as a previous sign-in would have. */
export async function storeToken(page: Page, token: string): Promise<void> {
  await page.goto('/login');
  await page.evaluate((value) => localStorage.setItem('th_token', value), token);
}

export class ServiceCallError extends Error {
  readonly status: number;
  readonly body: unknown;

  constructor(method: string, path: string, status: number, body: unknown) {
    super(`${method} ${path} answered ${status}: ${JSON.stringify(body)}`);
    this.status = status;
    this.body = body;
  }
}

export interface ServiceClient {
  token: string;
  /** Calls the service with this user's token; resolves with the JSON reply (undefined for 204). */
  request<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
}

/** Makes a token through the development sign-in without a browser (for test set-up). */
export async function apiAs(email: string, name?: string): Promise<ServiceClient> {
  const form = new URLSearchParams({ email, redirect: `${SERVICE_URL}/auth/callback` });
  if (name !== undefined) form.set('name', name);
  const reply = await fetch(`${SERVICE_URL}/api/v1/auth/dev`, {
    method: 'POST',
    body: form,
    redirect: 'manual',
  });
  const location = reply.headers.get('location');
  if (reply.status < 300 || reply.status > 399 || !location) {
    throw new Error(
      `development sign-in for ${email} answered ${reply.status}: ${await reply.text()}`,
    );
  }
  const token = new URL(location, SERVICE_URL).searchParams.get('token');
  if (!token) throw new Error(`development sign-in for ${email} redirected without a token`);

  return {
    token,
    async request<T>(method: string, path: string, body?: unknown): Promise<T> {
      const headers: Record<string, string> = { authorization: `Bearer ${token}` };
      if (body !== undefined) headers['content-type'] = 'application/json';
      const answer = await fetch(`${SERVICE_URL}${path}`, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await answer.text();
      let parsed: unknown = text;
      try {
        parsed = text ? JSON.parse(text) : undefined;
      } catch {
        // keep the raw text for the error message
      }
      if (!answer.ok) throw new ServiceCallError(method, path, answer.status, parsed);
      return parsed as T;
    },
  };
}

export interface ClanMemberPlan {
  email: string;
  name?: string;
  /** Role keys given once approved; a member without roles still gets approved. */
  roles?: string[];
  /** Left waiting as a join request instead of approved. */
  pending?: boolean;
}

export interface TestClan {
  owner: ServiceClient;
  orgId: string;
  /** Membership ids by e-mail, the owner's included. */
  ids: Record<string, string>;
}

/** A clan made by its owner, with members who joined by its code and were approved. */
export async function setUpClan(
  owner: { email: string; name?: string },
  clanName: string,
  members: readonly ClanMemberPlan[],
): Promise<TestClan> {
  const client = await apiAs(owner.email, owner.name);
  const clan = await client.request<{ id: string; join_code: string }>('POST', '/api/v1/orgs', {
    name: clanName,
  });
  for (const plan of members) {
    const member = await apiAs(plan.email, plan.name);
    await member.request('POST', '/api/v1/orgs/join', { code: clan.join_code });
  }
  const org = `/api/v1/orgs/${clan.id}`;
  const listed = await client.request<{ members: { email: string; membership_id: string }[] }>(
    'GET',
    `${org}/members`,
  );
  const ids = Object.fromEntries(listed.members.map((m) => [m.email, m.membership_id]));
  for (const plan of members.filter((m) => !m.pending)) {
    await client.request('POST', `${org}/members/${ids[plan.email]}/approve`);
    if (plan.roles?.length) {
      await client.request('PUT', `${org}/members/${ids[plan.email]}/roles`, {
        roleKeys: plan.roles,
      });
    }
  }
  return { owner: client, orgId: clan.id, ids };
}

/** A page signed in as a user who already has an account, without the sign-in pages. */
export async function pageAs(email: string): Promise<Page> {
  const page = await newPage();
  await storeToken(page, (await apiAs(email)).token);
  return page;
}

/** Saves a full-page screenshot as ui/test-results/<name>.png and returns its path. */
export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(RESULTS_DIR, { recursive: true });
  const file = join(RESULTS_DIR, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

/** A screenshot once every running animation (a dialog's or form's entry) has finished. */
export async function settledShot(page: Page, name: string): Promise<string> {
  await page.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
  return screenshot(page, name);
}
