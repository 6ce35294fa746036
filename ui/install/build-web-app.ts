// Build step (Node): the files that make the interface an installable web
// app, written into the interface's output folder after Vite has built it:
// icons rendered from the program's icon, the manifest, and the service
// worker with the shell of exactly this build.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, type Plugin } from 'vite';
import { describeShell, shellDeclaration } from './shell-files';
import { WORKER_FILE } from './worker-rules';
import {
  BACKGROUND_COLOUR,
  ICONS,
  MANIFEST_FILE,
  webManifest,
  type IconPlan,
} from './web-manifest';

const HERE = dirname(fileURLToPath(import.meta.url));
export const ICON_SOURCE = resolve(HERE, '../../packaging/desktop/tallyhold.svg');
const WORKER_ENTRY = join(HERE, 'service-worker.ts');

/** Share of the maskable icon the emblem fills: inside the launcher's circular safe zone. */
const MASKABLE_SCALE = 0.8;

/** The picture rsvg-convert renders for one icon: the source itself, or it padded on the background. */
export function iconSvg(source: string, plan: IconPlan): string {
  if (!plan.maskable) return source;
  const size = plan.size;
  const inner = size * MASKABLE_SCALE;
  const offset = (size - inner) / 2;
  const embedded = Buffer.from(source).toString('base64');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">` +
    `<rect width="${size}" height="${size}" fill="${BACKGROUND_COLOUR}"/>` +
    `<image x="${offset}" y="${offset}" width="${inner}" height="${inner}" href="data:image/svg+xml;base64,${embedded}"/>` +
    `</svg>`
  );
}

function renderPng(svg: string, size: number): Buffer {
  return execFileSync('rsvg-convert', ['--width', String(size), '--height', String(size)], {
    input: svg,
    maxBuffer: 16 * 1024 * 1024,
  });
}

/** Writes the icons and the manifest into the output folder. */
export function writeManifestAndIcons(outDir: string, iconSource = ICON_SOURCE): void {
  const source = readFileSync(iconSource, 'utf8');
  for (const plan of ICONS) {
    const file = join(outDir, plan.file);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, renderPng(iconSvg(source, plan), plan.size));
  }
  writeFileSync(join(outDir, MANIFEST_FILE), `${JSON.stringify(webManifest(), null, 2)}\n`);
}

function filesUnder(root: string): { name: string; bytes: Uint8Array }[] {
  return readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => {
      const path = join(entry.parentPath, entry.name);
      return { name: relative(root, path).split(sep).join('/'), bytes: readFileSync(path) };
    });
}

async function bundleWorker(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    root: HERE,
    build: {
      write: false,
      emptyOutDir: false,
      lib: { entry: WORKER_ENTRY, formats: ['iife'], name: 'tallyholdShellWorker' },
    },
  });
  const chunks = (Array.isArray(output) ? output : [output]).flatMap((o) =>
    'output' in o ? o.output : [],
  );
  const entry = chunks.find((chunk) => chunk.type === 'chunk' && chunk.isEntry);
  if (!entry || entry.type !== 'chunk') throw new Error('the service worker bundle has no entry');
  return entry.code;
}

/**
 * Writes sw.js for the files now in the output folder: their list with
 * digests and the version they make, then the worker's code. Returns the version.
 */
export async function writeShellWorker(outDir: string): Promise<string> {
  const shell = describeShell(filesUnder(outDir));
  writeFileSync(join(outDir, WORKER_FILE), shellDeclaration(shell) + (await bundleWorker()));
  return shell.version;
}

/** The Vite plugin: runs both steps once the build has written its files. */
export function webAppPlugin(): Plugin {
  return {
    name: 'tallyhold-web-app',
    apply: 'build',
    async writeBundle(options) {
      if (!options.dir) throw new Error('the web app files need an output folder');
      writeManifestAndIcons(options.dir);
      await writeShellWorker(options.dir);
    },
  };
}
