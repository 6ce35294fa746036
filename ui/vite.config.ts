import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The service base URL is fixed at build time; the top-level build passes it in.
const serviceUrl = process.env.TALLYHOLD_SERVICE_URL ?? 'https://tallyhold.brask.app';

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react()],
  define: {
    __SERVICE_URL__: JSON.stringify(serviceUrl),
  },
  build: {
    outDir: process.env.TALLYHOLD_UI_OUT ?? 'dist',
    emptyOutDir: true,
    // Every file becomes an entry of the host's asset table; keep fonts and
    // images as files rather than inlined data addresses.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
