// Named checks for the host's end-to-end scripts: each one prints ok or
// FAIL with its reason, and the script's exit code sums them up.

// JSON text with object keys sorted, so key order never matters.
const canonical = (value) =>
  JSON.stringify(value, (_, v) =>
    v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : 1)))
      : v,
  );

export function expectEqual(actual, expected, what) {
  if (canonical(actual) !== canonical(expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// `label` names the script in its summary line ("<label>: N passed, M failed").
export function checkList(label) {
  const results = [];
  return {
    async check(name, body) {
      try {
        await body();
        results.push({ name, ok: true });
        console.log(`ok   ${name}`);
      } catch (error) {
        results.push({ name, ok: false });
        // fetch hides the reason a connection failed in `cause`.
        const cause = error.cause
          ? ` (${error.cause.code ?? ''} ${error.cause.message ?? error.cause})`
          : '';
        console.log(`FAIL ${name}: ${error.message}${cause}`);
      }
    },
    // A failure outside any check, such as a set-up that could not run.
    fail(name, message) {
      results.push({ name, ok: false });
      console.log(`FAIL ${message}`);
    },
    // Prints the summary line and returns the exit code.
    summarize() {
      const passed = results.filter((r) => r.ok).length;
      console.log(`${label}: ${passed} passed, ${results.length - passed} failed`);
      return results.length === passed ? 0 : 1;
    },
  };
}
