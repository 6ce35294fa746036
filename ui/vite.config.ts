import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { webAppPlugin } from './install/build-web-app';

// The service base URL built in for the desktop host; the top-level build
// passes it in. In a browser the interface talks to the origin it was served
// from, so the development server forwards the service's paths to it.
const serviceUrl = process.env.TALLYHOLD_SERVICE_URL ?? 'https://tallyhold.brask.app';

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react(), webAppPlugin()],
  define: {
    __SERVICE_URL__: JSON.stringify(serviceUrl),
  },
  server: {
    // Only the service's routes: /api/*.ts are this interface's own modules.
    proxy: { '/api/v1/': { target: serviceUrl, changeOrigin: true } },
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
