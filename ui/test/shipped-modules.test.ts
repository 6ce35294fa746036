// The application's folders hold what the application ships, plus the tests
// and benchmarks beside it; data generators, records and render helpers that
// only tests use belong in test/.
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const ROOT = path.resolve(import.meta.dirname, '..');
const ENTRY = 'main.tsx';
const APP_FOLDERS = ['api', 'auth', 'frame', 'host', 'i18n', 'pages', 'theme', 'update'];
const CHECKED_ONLY = /\.(test|bench)\.tsx?$|\.d\.ts$/;
// A folder's index re-exports its public names; nothing has to import it.
const FOLDER_INDEX = /(^|\/)index\.ts$/;

/** Every TypeScript module under `folder`, relative to the interface's root. */
function modulesUnder(folder: string): string[] {
  return fs
    .readdirSync(path.join(ROOT, folder), { recursive: true, encoding: 'utf8' })
    .map((name) => path.posix.join(folder, name.split(path.sep).join('/')))
    .filter((name) => /\.tsx?$/.test(name));
}

/** The module a relative specifier names, or null for packages and other files. */
function resolve(from: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = path.posix.normalize(path.posix.join(path.posix.dirname(from), specifier));
  const candidates = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`];
  return candidates.find((c) => /\.tsx?$/.test(c) && fs.existsSync(path.join(ROOT, c))) ?? null;
}

/** The modules `entry` reaches through its static and dynamic imports. */
function reachedFrom(entry: string): Set<string> {
  const reached = new Set<string>();
  const pending = [entry];
  for (let next = pending.pop(); next !== undefined; next = pending.pop()) {
    if (reached.has(next)) continue;
    reached.add(next);
    const text = fs.readFileSync(path.join(ROOT, next), 'utf8');
    for (const { fileName } of ts.preProcessFile(text, true, true).importedFiles) {
      const target = resolve(next, fileName);
      if (target) pending.push(target);
    }
  }
  return reached;
}

/** Modules in the application's folders that neither ship nor are tests. */
function strayModules(folders: string[], entry: string): string[] {
  const shipped = reachedFrom(entry);
  return folders
    .flatMap(modulesUnder)
    .filter((m) => !CHECKED_ONLY.test(m) && !FOLDER_INDEX.test(m) && !shipped.has(m))
    .sort();
}

describe('application folders', () => {
  it('hold only shipped modules, tests and benchmarks', () => {
    expect(strayModules(APP_FOLDERS, ENTRY)).toEqual([]);
  });

  it('would report a helper that only tests import', () => {
    // The check itself: the clan helpers are imported by tests alone, so
    // counted as an application folder, test/ shows up as stray.
    expect(strayModules(['test'], ENTRY)).toContain('test/clan-support.tsx');
  });
});
