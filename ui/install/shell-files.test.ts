import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { describeShell, isShellFile, shellDeclaration } from './shell-files';

const bytes = (text: string) => new TextEncoder().encode(text);

describe('isShellFile', () => {
  it.each([
    ['index.html', true],
    ['manifest.webmanifest', true],
    ['assets/index-Ab12.js', true],
    ['assets/index-Cd34.css', true],
    ['assets/inter-latin-400-normal-X.woff2', true],
    ['icons/icon-512.png', true],
    ['assets/logo-Q.svg', true],
    ['sw.js', false],
    ['assets/index-Ab12.js.map', false],
    ['assets/inter-latin-400-normal-X.woff', false],
    ['notes.txt', false],
  ])('%s: %s', (name, kept) => {
    expect(isShellFile(name)).toBe(kept);
  });
});

describe('describeShell', () => {
  const build = [
    { name: 'sw.js', bytes: bytes('old worker') },
    { name: 'index.html', bytes: bytes('<html>1</html>') },
    { name: 'assets/index-Ab12.js', bytes: bytes('code') },
  ];

  it('lists the shell files by address, sorted, each with the digest of its bytes', () => {
    const shell = describeShell(build);
    expect(shell.files).toEqual([
      {
        url: '/assets/index-Ab12.js',
        integrity: `sha384-${createHash('sha384').update('code').digest('base64')}`,
      },
      {
        url: '/index.html',
        integrity: `sha384-${createHash('sha384').update('<html>1</html>').digest('base64')}`,
      },
    ]);
    expect(shell.version).toMatch(/^[0-9a-f]{16}$/);
  });

  it('gives another version when any shell file changes, the same when nothing does', () => {
    const base = describeShell(build).version;
    expect(describeShell([...build].reverse()).version).toBe(base);
    expect(
      describeShell(build.map((f) => ({ ...f, bytes: bytes(`${f.name}!`) }))).version,
    ).not.toBe(base);
    const otherPage = build.map((f) =>
      f.name === 'index.html' ? { ...f, bytes: bytes('<html>2</html>') } : f,
    );
    expect(describeShell(otherPage).version).not.toBe(base);
    // The worker itself is no part of what it keeps.
    const otherWorker = build.map((f) => (f.name === 'sw.js' ? { ...f, bytes: bytes('new') } : f));
    expect(describeShell(otherWorker).version).toBe(base);
  });

  it('declares the shell as the constant the worker reads', () => {
    const shell = describeShell(build);
    const declared = shellDeclaration(shell);
    expect(declared.endsWith(';\n')).toBe(true);
    const value: unknown = new Function(`${declared}return __TALLYHOLD_SHELL__;`)();
    expect(value).toEqual(shell);
  });
});
