// Two service processes on one PostgreSQL database behind HAProxy (round
// robin, routing by each process's readiness), all on loopback:
// - a sign-in started by one process is finished by the other, after the
//   first has gone away;
// - 16 writers add stock through the balancer for 30 s while one process is
//   killed (SIGKILL) and started again: every acknowledged write is there.
import { type ChildProcess, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { freePort, type ServiceProcess, startServiceProcess } from './harness';
import { serviceSignInArgs, startTestProvider, type TestProvider } from './test-provider';

const CALLBACK_PATH = '/api/v1/auth/google/callback';
const CLUSTER_SCRIPT = resolve(
  dirname(fileURLToPath(import.meta.url)),
  '../../service/tests/postgres-cluster.sh',
);
const WRITERS = 16;
const WRITE_SECONDS = 30;

let work: string;
let databaseUrl: string;
let provider: TestProvider;
let balancer: ChildProcess | null = null;
let browser: Browser;
let balancerUrl: string;
const ports = { a: 0, b: 0, opsA: 0, opsB: 0 };
const services: Record<'a' | 'b', ServiceProcess | null> = { a: null, b: null };
let serviceArgs: (which: 'a' | 'b') => string[];

/** The balancer's configuration; the operators' page shows the same. */
function haproxyConfig(front: number, a: number, b: number): string {
  return `global
  maxconn 512
defaults
  mode http
  timeout connect 2s
  timeout client 30s
  timeout server 30s
  retries 2
  option redispatch
frontend clans
  bind 127.0.0.1:${front}
  default_backend services
backend services
  balance roundrobin
  option httpchk GET /readyz
  http-check expect status 200
  default-server inter 300ms fall 1 rise 2
  server a 127.0.0.1:${a} check
  server b 127.0.0.1:${b} check
`;
}

async function startService(which: 'a' | 'b'): Promise<ServiceProcess> {
  const started = await startServiceProcess(ports[which], serviceArgs(which));
  services[which] = started;
  return started;
}

async function metricsOf(which: 'a' | 'b'): Promise<string> {
  const port = which === 'a' ? ports.opsA : ports.opsB;
  return (await fetch(`http://127.0.0.1:${port}/metrics`)).text();
}

function signIns(metrics: string, step: string): number {
  const line = metrics
    .split('\n')
    .find((l) => l.startsWith(`tallyhold_sign_ins_total{provider="google",step="${step}"}`));
  return line ? Number(line.split(' ').pop()) : 0;
}

/** Stock additions a process answered since it started, by its metrics. */
async function additionsServedBy(which: 'a' | 'b'): Promise<number> {
  const prefix = 'tallyhold_http_requests_total{route="/api/v1/orgs/{id}/stock",method="POST",';
  return (await metricsOf(which))
    .split('\n')
    .filter((line) => line.startsWith(prefix))
    .reduce((sum, line) => sum + Number(line.split(' ').pop()), 0);
}

/** Waits until the balancer answers `path` with 200 (it has a ready process). */
async function untilBalancerServes(path: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    const reply = await fetch(`${balancerUrl}${path}`).catch(() => null);
    if (reply?.status === 200) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the balancer never served ${path}`);
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'tallyhold-balancer-'));
  const cluster = spawnSync('bash', [CLUSTER_SCRIPT, 'start', join(work, 'pg')], {
    encoding: 'utf8',
  });
  if (cluster.status !== 0) throw new Error(`PostgreSQL did not start: ${cluster.stderr}`);
  databaseUrl = readFileSync(join(work, 'pg', 'url'), 'utf8').trim();

  const front = await freePort();
  balancerUrl = `http://127.0.0.1:${front}`;
  for (const key of ['a', 'b', 'opsA', 'opsB'] as const) ports[key] = await freePort();
  provider = await startTestProvider(`${balancerUrl}${CALLBACK_PATH}`);
  const signIn = serviceSignInArgs(provider, work, `${balancerUrl}${CALLBACK_PATH}`);
  serviceArgs = (which) => [
    '--db',
    databaseUrl,
    '--origin',
    balancerUrl,
    '--operations-listen',
    `127.0.0.1:${which === 'a' ? ports.opsA : ports.opsB}`,
    ...signIn,
  ];
  await startService('a');
  await startService('b');

  const configFile = join(work, 'haproxy.cfg');
  writeFileSync(configFile, haproxyConfig(front, ports.a, ports.b));
  balancer = spawn('haproxy', ['-db', '-f', configFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  await untilBalancerServes('/readyz');
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close().catch(() => undefined);
  balancer?.kill('SIGTERM');
  await services.a?.stop();
  await services.b?.stop();
  await provider?.close();
  if (work) {
    spawnSync('bash', [CLUSTER_SCRIPT, 'stop', join(work, 'pg')]);
    rmSync(work, { recursive: true, force: true });
  }
});

let token = '';

it('finishes through one process a sign-in that the other started', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  // Started on process a itself, so that which process began it is certain.
  const target = encodeURIComponent(`${balancerUrl}/auth/callback`);
  await page.goto(`http://127.0.0.1:${ports.a}/api/v1/auth/google?redirect=${target}`);
  await page.waitForURL((url) => url.origin === provider.issuer);
  expect(signIns(await metricsOf('a'), 'started')).toBe(1);

  // Process a goes away before the provider sends the browser back: the
  // return can only reach b, which finds the sign-in in the database.
  await services.a?.stop();
  services.a = null;
  await new Promise((r) => setTimeout(r, 1000)); // the balancer's checks notice
  await page.locator('input[name="login"]').fill('balanced');
  await page.locator('input[name="password"]').fill('any password');
  await page.locator('button[type="submit"]').click();
  await page.waitForURL((url) => url.origin === balancerUrl && url.pathname === '/clans');
  token = (await page.evaluate(() => localStorage.getItem('th_token'))) ?? '';
  expect(token).not.toBe('');
  const me = await fetch(`${balancerUrl}/api/v1/me`, {
    headers: { authorization: `Bearer ${token}` },
  });
  expect(me.status).toBe(200);
  expect(((await me.json()) as { user: { email: string } }).user.email).toBe(
    'balanced@clan.example',
  );
  const onB = await metricsOf('b');
  expect(signIns(onB, 'returned')).toBe(1);
  expect(signIns(onB, 'finished')).toBe(1);
  await context.close();
  await startService('a');
  await untilBalancerServes('/readyz');
});

it('loses no acknowledged write while a process is killed and started again', async () => {
  expect(token).not.toBe('');
  const auth = { authorization: `Bearer ${token}`, 'content-type': 'application/json' };
  const clan = await fetch(`${balancerUrl}/api/v1/orgs`, {
    method: 'POST',
    headers: auth,
    body: JSON.stringify({ name: 'Balanced' }),
  });
  expect(clan.status).toBeLessThan(300);
  const orgId = ((await clan.json()) as { id: string }).id;
  const materials = (await (
    await fetch(`${balancerUrl}/api/v1/catalog/materials`, { headers: auth })
  ).json()) as { materials: { id: string; uses_cscu: boolean | null }[] };
  // A mineral: counted in SCU.
  const itemId = materials.materials.find((m) => m.uses_cscu)?.id;

  const acknowledged = new Array<number>(WRITERS).fill(0);
  const failed = new Array<number>(WRITERS).fill(0);
  const deadline = Date.now() + WRITE_SECONDS * 1000;
  const writer = async (i: number) => {
    while (Date.now() < deadline) {
      const reply = await fetch(`${balancerUrl}/api/v1/orgs/${orgId}/stock`, {
        method: 'POST',
        headers: auth,
        body: JSON.stringify({
          catalogItemId: itemId,
          ownerType: 'org',
          quality: 500,
          scu: 1,
          locationName: `Writer ${i}`,
        }),
      }).catch(() => null);
      if (reply && reply.status < 300) acknowledged[i]++;
      else failed[i]++;
      if (reply && reply.status < 500 && reply.status >= 300) {
        throw new Error(`a write was refused: ${reply.status} ${await reply.text()}`);
      }
      await reply?.arrayBuffer().catch(() => undefined);
    }
  };
  let servedBeforeKill = 0;
  const crash = async () => {
    await new Promise((r) => setTimeout(r, 8000));
    servedBeforeKill = await additionsServedBy('a');
    await services.a?.kill();
    services.a = null;
    await new Promise((r) => setTimeout(r, 5000));
    await startService('a');
  };
  await Promise.all([...acknowledged.map((_, i) => writer(i)), crash()]);

  const stock = (await (
    await fetch(`${balancerUrl}/api/v1/orgs/${orgId}/stock`, { headers: auth })
  ).json()) as { stock: { location_name: string; scu: number }[] };
  const stored = acknowledged.map((_, i) =>
    stock.stock
      .filter((row) => row.location_name === `Writer ${i}`)
      .reduce((sum, row) => sum + row.scu, 0),
  );
  const total = (list: number[]) => list.reduce((a, b) => a + b, 0);
  console.log(
    `balancer: ${total(acknowledged) + total(failed)} writes sent by ${WRITERS} writers in ` +
      `${WRITE_SECONDS} s, ${total(acknowledged)} acknowledged, ${total(failed)} failed ` +
      `(process a killed at 8 s, back at 13 s); stored: ${total(stored)} SCU`,
  );
  // Both processes took writes, the killed one before and after its restart.
  console.log(
    `balancer: process a served ${servedBeforeKill} additions before the kill and ` +
      `${await additionsServedBy('a')} after its restart, process b ${await additionsServedBy('b')}`,
  );
  expect(servedBeforeKill).toBeGreaterThan(0);
  expect(await additionsServedBy('a')).toBeGreaterThan(0);
  expect(await additionsServedBy('b')).toBeGreaterThan(0);
  // Every acknowledged write is kept; a write whose reply was lost with the
  // killed process may be kept too, but nothing else.
  for (let i = 0; i < WRITERS; i++) {
    expect(stored[i]).toBeGreaterThanOrEqual(acknowledged[i]);
    expect(stored[i]).toBeLessThanOrEqual(acknowledged[i] + failed[i]);
  }
}, 120_000);
