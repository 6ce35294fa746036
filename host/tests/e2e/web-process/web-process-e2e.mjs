// The host when the web process that shows its page fails (run under Xvfb by
// run-web-process-e2e.sh): failing at start ends the host with "failed to run
// the application: …" and a non-zero status instead of a blank window; a
// crash after the page loaded loads the page again and says so.
//
//   node web-process-e2e.mjs <brask-tallyhold binary> <end_web_process_at_start library>
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { checkList, expectEqual } from "../checks.mjs";
import { alive, xwindow } from "../desktop.mjs";
import {
  freePort,
  newSession,
  sleep,
  startDriver,
  waitFor,
} from "../webdriver.mjs";

const [binary, endAtStart] = process.argv.slice(2);
if (!binary || !endAtStart) {
  console.error("usage: node web-process-e2e.mjs <binary> <preload library>");
  process.exit(2);
}
const { check, summarize } = checkList("web-process-e2e");

// The host's web processes: its descendants named after WebKit's (they may
// run inside a sandbox helper, and any of its threads may have started them).
function webProcesses(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const [, name, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
      parents.set(Number(entry), { name, parent: Number(rest.split(" ")[1]) });
    } catch {
      // ended meanwhile
    }
  }
  const descends = (child) => {
    for (
      let at = parents.get(child)?.parent;
      at;
      at = parents.get(at)?.parent
    ) {
      if (at === pid) return true;
    }
    return false;
  };
  return [...parents]
    .filter(
      ([child, { name }]) =>
        name.startsWith("WebKitWebProces") && descends(child),
    )
    .map(([child]) => child);
}

await check(
  "a web process that fails at start ends the host with a clear message",
  async () => {
    const run = spawnSync(binary, [], {
      env: { ...process.env, LD_PRELOAD: endAtStart },
      timeout: 30000,
      encoding: "utf8",
    });
    if (run.error)
      throw new Error(`the host did not end by itself: ${run.error.message}`);
    expectEqual(run.status, 1, "exit status");
    const message = run.stderr
      .split("\n")
      .find((line) => line.startsWith("failed to run"));
    expectEqual(
      message,
      'failed to run the application: the web process of the window "main" crashed before its page loaded',
      `message (stderr: ${run.stderr.trim()})`,
    );
  },
);

await check(
  "a web process that crashes later is replaced and the page loads again",
  async () => {
    const inspector = `127.0.0.1:${await freePort()}`;
    const host = spawn(binary, ["--automation"], {
      env: { ...process.env, WEBKIT_INSPECTOR_SERVER: inspector },
      detached: true,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    host.stderr.on("data", (chunk) => (stderr += chunk));
    const drivers = [];
    const attach = async () => {
      const driver = await startDriver({ target: inspector });
      drivers.push(driver);
      const session = await waitFor(() => newSession(driver), {
        what: "a session on the host",
        timeoutMs: 20000,
        intervalMs: 300,
      });
      await waitFor(
        () =>
          session.execute(
            `return document.readyState === 'complete' && document.getElementById('root').childElementCount > 0`,
          ),
        { what: "the interface to render" },
      );
      return session;
    };
    try {
      for (const round of [1, 2]) {
        const session = await attach();
        await session.execute("window.beforeTheCrash = true");
        const [web] = webProcesses(host.pid);
        if (!web) throw new Error("no web process found");
        process.kill(web, "SIGKILL");
        await waitFor(() => webProcesses(host.pid).some((pid) => pid !== web), {
          what: `a new web process (crash ${round})`,
        }).catch((error) => {
          throw new Error(
            `${error.message}; killed ${web}, now ${webProcesses(host.pid)}; ${stderr}`,
          );
        });
        const reloading =
          'the web process of the window "main" crashed; reloading its page';
        await waitFor(() => stderr.split(reloading).length - 1 === round, {
          what: `the host to say so (crash ${round})`,
        });
        await session.close();
        const again = await attach();
        expectEqual(
          await again.execute("return window.beforeTheCrash ?? null"),
          null,
          "the page",
        );
        expectEqual(
          await again.execute("return location.href"),
          "tallyhold://app/login",
          "address",
        );
        if (!alive(host.pid) || !xwindow("BRASK-Tallyhold"))
          throw new Error("the window is gone");
        await again.close();
      }
    } finally {
      for (const driver of drivers) driver.stop();
      try {
        process.kill(-host.pid, "SIGTERM");
      } catch {
        // already gone
      }
      await sleep(200);
    }
  },
);

process.exit(summarize());
