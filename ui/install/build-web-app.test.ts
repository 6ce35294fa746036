// The build step as it runs on a real output folder: rsvg-convert renders the
// icons, the worker is bundled by Vite.
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { decodePng, type Pixels } from '../e2e/png-pixels';
import { writeManifestAndIcons, writeShellWorker } from './build-web-app';
import { BACKGROUND_COLOUR, ICONS, webManifest } from './web-manifest';

let outDir: string;

beforeEach(() => {
  outDir = mkdtempSync(join(tmpdir(), 'tallyhold-web-app-'));
});

afterEach(() => {
  rmSync(outDir, { recursive: true, force: true });
});

function pixel(image: Pixels, x: number, y: number): string {
  const at = (y * image.width + x) * 4;
  const [r, g, b] = image.data.subarray(at, at + 3);
  return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

describe('the web app build step', () => {
  it('renders every icon of the manifest at its size, the maskable one full-bleed', () => {
    writeManifestAndIcons(outDir);
    const manifest: unknown = JSON.parse(
      readFileSync(join(outDir, 'manifest.webmanifest'), 'utf8'),
    );
    expect(manifest).toEqual(webManifest());
    expect(webManifest().icons.map((i) => i.src)).toEqual(ICONS.map((i) => `/${i.file}`));

    for (const plan of ICONS) {
      const image = decodePng(readFileSync(join(outDir, plan.file)));
      expect([plan.file, image.width, image.height]).toEqual([plan.file, plan.size, plan.size]);
      const corner = image.data[3];
      if (plan.maskable) {
        // Opaque background to the very corner, the emblem's accent well inside the safe zone.
        expect([corner, pixel(image, 0, 0)]).toEqual([255, BACKGROUND_COLOUR]);
        expect(pixel(image, plan.size / 2, plan.size / 2)).toBe('#2ce7ff');
      } else {
        // The program's icon as drawn: rounded tile, so a transparent corner.
        expect(corner).toBe(0);
      }
    }
  });

  it('writes a worker that keeps exactly the shell files now in the folder', async () => {
    mkdirSync(join(outDir, 'assets'));
    writeFileSync(join(outDir, 'index.html'), '<html>one</html>');
    writeFileSync(join(outDir, 'assets', 'index-Ab12.js'), 'code');
    writeFileSync(join(outDir, 'assets', 'index-Ab12.js.map'), '{}');
    const first = await writeShellWorker(outDir);
    const worker = readFileSync(join(outDir, 'sw.js'), 'utf8');
    const declared = /^const __TALLYHOLD_SHELL__ = (.*);\n/.exec(worker);
    const shell = JSON.parse(declared![1]) as { version: string; files: { url: string }[] };
    expect(shell.version).toBe(first);
    expect(shell.files.map((f) => f.url)).toEqual(['/assets/index-Ab12.js', '/index.html']);
    // The worker's code follows, with its three listeners.
    for (const event of ['install', 'activate', 'fetch']) expect(worker).toContain(`\`${event}\``);

    // A second run over the same folder (its own sw.js now among the files) changes nothing.
    expect(await writeShellWorker(outDir)).toBe(first);
    writeFileSync(join(outDir, 'index.html'), '<html>two</html>');
    expect(await writeShellWorker(outDir)).not.toBe(first);
  });
});
