import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react()],
  define: {
    __SERVICE_URL__: JSON.stringify('http://service.test'),
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    css: false,
    // A hang guard, not a speed target: long user walks on a loaded two-core
    // machine outlast the default 5 s.
    testTimeout: 20_000,
  },
});
