import { defineConfig } from 'vitest/config';

// End-to-end tests drive Debian's Chromium against a running reference service
// (see e2e/harness.ts); they run one file at a time.
export default defineConfig({
  root: import.meta.dirname,
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    // Hang guards: a walk through several themes outlasts a minute on a loaded two-core machine.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
