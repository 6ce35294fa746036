// The host when the web process that shows its page fails (run under Xvfb by
// run-web-process-e2e.sh): failing at start ends the host with "failed to run
// the application: …" and a non-zero status instead of a blank window; a
// crash after the page loaded loads the page again and says so.
//
//   node web-process-e2e.mjs <brask-tallyhold binary> <end_web_process_at_start library>
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { checkList, expectEqual } from '../checks.mjs';
import { alive, xwindow } from '../desktop.mjs';
import { attachTo, startInspectableHost } from '../host-session.mjs';
import { waitFor } from '../webdriver.mjs';

const [binary, endAtStart] = process.argv.slice(2);
if (!binary || !endAtStart) {
  console.error('usage: node web-process-e2e.mjs <binary> <preload library>');
  process.exit(2);
}
const { check, summarize } = checkList('web-process-e2e');

// The host's web processes: its descendants named after WebKit's (they may
// run inside a sandbox helper, and any of its threads may have started them).
function webProcesses(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const [, name, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
      parents.set(Number(entry), { name, parent: Number(rest.split(' ')[1]) });
    } catch {
      // ended meanwhile
    }
  }
  const descends = (child) => {
    for (let at = parents.get(child)?.parent; at; at = parents.get(at)?.parent) {
      if (at === pid) return true;
    }
    return false;
  };
  return [...parents]
    .filter(([child, { name }]) => name.startsWith('WebKitWebProces') && descends(child))
    .map(([child]) => child);
}

await check('a web process that fails at start ends the host with a clear message', async () => {
  const run = spawnSync(binary, [], {
    env: { ...process.env, LD_PRELOAD: endAtStart },
    timeout: 30000,
    encoding: 'utf8',
  });
  if (run.error) throw new Error(`the host did not end by itself: ${run.error.message}`);
  expectEqual(
    { status: run.status, signal: run.signal },
    { status: 1, signal: null },
    `how the host ended (stderr: ${run.stderr.trim()})`,
  );
  const message = run.stderr.split('\n').find((line) => line.startsWith('failed to run'));
  expectEqual(
    message,
    'failed to run the application: the web process of the window "main" crashed before its page loaded',
    `message (stderr: ${run.stderr.trim()})`,
  );
});

await check('a web process that crashes later is replaced and the page loads again', async () => {
  const host = await startInspectableHost(binary);
  try {
    for (const round of [1, 2]) {
      const first = await attachTo(host);
      await first.session.execute('window.beforeTheCrash = true');
      const [web] = webProcesses(host.pid);
      if (!web) throw new Error('no web process found');
      process.kill(web, 'SIGKILL');
      await waitFor(() => webProcesses(host.pid).some((pid) => pid !== web), {
        what: `a new web process (crash ${round})`,
      });
      const reloading = 'the web process of the window "main" crashed; reloading its page';
      await waitFor(() => host.stderr().split(reloading).length - 1 === round, {
        what: `the host to say so (crash ${round})`,
      });
      await first.detach();
      const again = await attachTo(host);
      const page = await again.session.execute(
        'return { before: window.beforeTheCrash ?? null, address: location.href }',
      );
      expectEqual(page, { before: null, address: 'tallyhold://app/login' }, 'the page');
      if (!alive(host.pid) || !xwindow('BRASK-Tallyhold')) throw new Error('the window is gone');
      await again.detach();
    }
  } finally {
    host.kill();
  }
});

process.exit(summarize());
