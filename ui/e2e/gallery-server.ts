// The style gallery (a development-only page) served by Vite in this process,
// for the browser tests that look at the themes.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export interface GalleryServer {
  /** Where the server listens, e.g. "http://127.0.0.1:5173". */
  base: string;
  /** The gallery's address for a theme (none: the stored one) and a view. */
  url(theme: string | null, view: string): string;
  close(): Promise<void>;
}

export async function startGalleryServer(): Promise<GalleryServer> {
  const server = await createServer({
    root: UI_DIR,
    configFile: join(UI_DIR, 'vite.config.ts'),
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === 'string') throw new Error('Vite did not listen');
  const base = `http://127.0.0.1:${address.port}`;
  return {
    base,
    url(theme, view) {
      const query = new URLSearchParams({ view });
      if (theme) query.set('theme', theme);
      return `${base}/e2e/style-gallery/?${query}`;
    },
    close: () => server.close(),
  };
}
