// The update tests' server side: a test certificate authority made with
// openssl, the reference service over TLS serving a releases folder, and in
// front of it a small TLS relay on the address compiled into the test build
// that logs each request and can hold it or answer 500.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { freePort, waitFor } from '../webdriver.mjs';

// A test certificate authority and a server certificate for 127.0.0.1 it
// signs, the authority copied to each of `trustedAt` (the files test builds
// name as trusted for updates).
export function makePki(dir, trustedAt) {
  fs.mkdirSync(dir, { recursive: true });
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl(
    'req',
    '-x509',
    ...ec,
    '-days',
    '2',
    '-subj',
    '/CN=Tallyhold update test CA',
    '-keyout',
    'ca.key',
    '-out',
    'ca.pem',
  );
  openssl('req', ...ec, '-subj', '/CN=127.0.0.1', '-keyout', 'server.key', '-out', 'server.csr');
  fs.writeFileSync(
    path.join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' +
      'keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n',
  );
  openssl(
    'x509',
    '-req',
    '-in',
    'server.csr',
    '-CA',
    'ca.pem',
    '-CAkey',
    'ca.key',
    '-CAcreateserial',
    '-days',
    '2',
    '-extfile',
    'server.ext',
    '-out',
    'server.pem',
  );
  for (const file of trustedAt) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(path.join(dir, 'ca.pem'), file);
  }
  return {
    ca: fs.readFileSync(path.join(dir, 'ca.pem')),
    key: fs.readFileSync(path.join(dir, 'server.key')),
    cert: fs.readFileSync(path.join(dir, 'server.pem')),
    keyFile: path.join(dir, 'server.key'),
    certFile: path.join(dir, 'server.pem'),
  };
}

// The reference service over TLS, serving `releases` (it reads the folder on
// every request) and keeping its database in `scratch`.
export async function startService({ service, pki, releases, scratch }) {
  const port = await freePort();
  const child = spawn(
    service,
    [
      '--listen',
      `127.0.0.1:${port}`,
      '--db',
      path.join(scratch, 'service.sqlite'),
      '--releases',
      releases,
      '--tls-cert',
      pki.certFile,
      '--tls-key',
      pki.keyFile,
    ],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let stderr = '';
  let exited = false;
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.on('exit', () => (exited = true));
  const answers = () =>
    new Promise((resolve) => {
      https
        .get({ host: '127.0.0.1', port, path: '/api/updates/latest', ca: pki.ca }, (res) => {
          res.resume();
          resolve(res.statusCode > 0);
        })
        .on('error', () => resolve(false));
    });
  await waitFor(
    async () => {
      if (exited) throw new Error(`the service ended: ${stderr}`);
      return answers();
    },
    { what: 'the service to answer over TLS', timeoutMs: 20000 },
  );
  return {
    port,
    stop: () => {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    },
  };
}

// The relay on the compiled-in update address (`port`): logs every request, forwards
// it to the service, and can hold a kind of request ("latest", "files") until
// released or answer the manifest request with 500.
export function startRelay(pki, servicePort, port) {
  const log = [];
  const held = new Map();
  let failLatest = false;
  const kindOf = (url) => (url.startsWith('/api/updates/files/') ? 'files' : 'latest');
  const server = https.createServer({ key: pki.key, cert: pki.cert }, async (req, res) => {
    const entry = { path: req.url, headers: req.headers, status: null };
    log.push(entry);
    const gate = held.get(kindOf(req.url));
    if (gate) await gate.promise;
    if (failLatest && kindOf(req.url) === 'latest') {
      entry.status = 500;
      res.writeHead(500, { 'content-type': 'application/json' }).end('{"error":"test failure"}');
      return;
    }
    const upstream = https.request(
      // A fresh connection each time: a kept one may have timed out at the
      // service while a request was held.
      {
        host: '127.0.0.1',
        port: servicePort,
        path: req.url,
        method: req.method,
        ca: pki.ca,
        agent: false,
        headers: { accept: req.headers.accept ?? '*/*' },
      },
      (answer) => {
        entry.status = answer.statusCode;
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    upstream.on('error', (error) => {
      entry.status = 502;
      entry.error = String(error);
      res.writeHead(502).end(String(error));
    });
    upstream.end();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () =>
      resolve({
        log,
        hold(kind) {
          let release;
          const promise = new Promise((r) => (release = r));
          held.set(kind, { promise, release });
        },
        release(kind) {
          held.get(kind)?.release();
          held.delete(kind);
        },
        failLatest: (on) => (failLatest = on),
        close: () => server.close(),
      }),
    );
  });
}

// A signed release of `version`, as scripts/release.sh writes it into `dir`
// with the test build's throw-away key (in `keys`), for the update endpoint
// on `port`; `programs` are the script's --binary / --windows-binary pairs.
// Returns the manifest it wrote.
export function makeSignedRelease({ root, keys, version, port, dir, notes, programs }) {
  execFileSync(
    'bash',
    [
      path.join(root, 'scripts/release.sh'),
      '--version',
      version,
      '--secret-key',
      path.join(keys, 'update.key'),
      '--public-key',
      path.join(keys, 'update.pub'),
      '--url-base',
      `https://127.0.0.1:${port}/api/updates/files`,
      '--out',
      dir,
      '--notes',
      notes,
      ...programs,
    ],
    { stdio: 'pipe' },
  );
  return JSON.parse(fs.readFileSync(path.join(dir, `brask-tallyhold-${version}.json`)));
}
