// Which built files make the application shell that the service worker keeps,
// and the shell's version. Computed from the build output, never by hand.
import { createHash } from 'node:crypto';
import { WORKER_FILE } from './worker-rules';

/** A built file as the worker fetches it: its address and its expected digest. */
export interface ShellFile {
  url: string;
  /** Subresource-integrity value: a fetch of another build's bytes fails. */
  integrity: string;
}

export interface Shell {
  version: string;
  files: ShellFile[];
}

/**
 * Start page, scripts, styles, fonts, manifest and icons. Left out: the worker
 * itself, source maps, and the older font format that browsers able to run a
 * worker never ask for.
 */
export function isShellFile(name: string): boolean {
  if (name === WORKER_FILE || name.endsWith('.map')) return false;
  if (name === 'index.html' || name === 'manifest.webmanifest') return true;
  return /\.(js|css|woff2|png|svg)$/.test(name);
}

/** The shell of a build, from its files (names relative to the output folder, with "/"). */
export function describeShell(files: readonly { name: string; bytes: Uint8Array }[]): Shell {
  const shellFiles = files
    .filter((file) => isShellFile(file.name))
    .map((file) => ({
      url: `/${file.name}`,
      integrity: `sha384-${createHash('sha384').update(file.bytes).digest('base64')}`,
    }))
    .sort((a, b) => (a.url < b.url ? -1 : a.url > b.url ? 1 : 0));
  const version = createHash('sha256')
    .update(shellFiles.map((file) => `${file.url} ${file.integrity}\n`).join(''))
    .digest('hex')
    .slice(0, 16);
  return { version, files: shellFiles };
}

/** The worker's first line: the shell it installs, as a constant the worker code reads. */
export function shellDeclaration(shell: Shell): string {
  return `const __TALLYHOLD_SHELL__ = ${JSON.stringify(shell)};\n`;
}
