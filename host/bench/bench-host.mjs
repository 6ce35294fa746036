// Measures the desktop host (run under Xvfb by bench-host.sh): cold start
// to first rendered page and resident memory of the host and its WebKit
// processes, as the median of several runs, each with a fresh profile.
//
//   node bench-host.mjs <brask-tallyhold binary> <runs>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { newSession, startDriver, waitFor } from '../tests/e2e/webdriver.mjs';

const [binary, runsText = '5'] = process.argv.slice(2);
const runs = Number(runsText);

const bootTime = Number(fs.readFileSync('/proc/stat', 'utf8').match(/^btime (\d+)/m)[1]);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// Wall-clock start of a process, in epoch milliseconds (10 ms resolution).
function startedAt(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (bootTime + Number(fields[19]) / ticksPerSecond) * 1000;
}

function rssKb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/^VmRSS:\s+(\d+)/m)?.[1] ?? 0);
}

// Proportional set size: each shared page counted once across the processes
// that map it, so the sum over a process tree is what the tree costs.
function pssKb(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  } catch {
    return 0; // gone since it was listed
  }
}

function descendants(pid) {
  return children(pid).flatMap((child) => [child, ...descendants(child)]);
}

function children(pid) {
  try {
    return execFileSync('ps', ['-o', 'pid=', '--ppid', String(pid)])
      .toString()
      .split('\n')
      .map((l) => Number(l.trim()))
      .filter(Boolean);
  } catch {
    return []; // ps finds none and says so with its exit status
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const starts = [];
const hostRss = [];
const totalRss = [];
const totalPss = [];
const processCounts = [];
for (let run = 0; run < runs; run++) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tallyhold-bench-'));
  const env = {
    ...process.env,
    HOME: profile,
    XDG_DATA_HOME: `${profile}/data`,
    XDG_CACHE_HOME: `${profile}/cache`,
  };
  const driver = await startDriver({ env });
  try {
    const session = await newSession(driver, binary, ['--automation']);
    const host = children(driver.pid)[0];
    const paint = await waitFor(
      () =>
        session.execute(`
          const root = document.getElementById('root');
          const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
          return root && root.childElementCount > 0 && paint ? performance.timeOrigin + paint.startTime : null;`),
      { what: 'the first rendered page' },
    );
    starts.push(paint - startedAt(host));
    await new Promise((resolve) => setTimeout(resolve, 1500)); // settle before reading memory
    const helpers = children(host);
    hostRss.push(rssKb(host));
    totalRss.push(rssKb(host) + helpers.reduce((sum, pid) => sum + rssKb(pid), 0));
    const tree = [host, ...descendants(host)];
    totalPss.push(tree.reduce((sum, pid) => sum + pssKb(pid), 0));
    processCounts.push(tree.length);
    await session.close();
  } finally {
    driver.stop();
    await new Promise((resolve) => setTimeout(resolve, 500));
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const mb = (kb) => (kb / 1024).toFixed(1);
console.log(
  `cold start to first rendered page: ${median(starts).toFixed(0)} ms (median of ${runs}; runs: ${starts.map((v) => v.toFixed(0)).join(', ')})`,
);
console.log(`resident memory, host process: ${mb(median(hostRss))} MB (median)`);
console.log(
  `resident memory, host + WebKit network and web processes: ${mb(median(totalRss))} MB (median)`,
);
console.log(
  `proportional memory (PSS), host and every process under it: ${mb(median(totalPss))} MB (median; ${median(processCounts)} processes)`,
);
