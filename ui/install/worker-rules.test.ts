import { describe, expect, it } from 'vitest';
import { CACHE_PREFIX, cacheName, cachesToDrop, handlingFor, type Handling } from './worker-rules';

const ORIGIN = 'https://clan.example';
const SHELL = new Set(['/index.html', '/manifest.webmanifest', '/icons/icon-192.png']);

describe('handlingFor', () => {
  it.each<[string, string, string, string, Handling]>([
    ['a navigation to a route', 'GET', `${ORIGIN}/clans`, 'navigate', 'page'],
    ['a navigation to the root', 'GET', `${ORIGIN}/`, 'navigate', 'page'],
    ['the sign-in callback', 'GET', `${ORIGIN}/auth/callback?token=t`, 'navigate', 'page'],
    [
      'a navigation to the sign-in address',
      'GET',
      `${ORIGIN}/api/v1/auth/google?r=x`,
      'navigate',
      'pass',
    ],
    ['a read of the service', 'GET', `${ORIGIN}/api/v1/me`, 'cors', 'pass'],
    ['the bare /api path', 'GET', `${ORIGIN}/api`, 'cors', 'pass'],
    ['a write of the service', 'POST', `${ORIGIN}/api/v1/orgs`, 'cors', 'pass'],
    ['any write, even outside /api/', 'PUT', `${ORIGIN}/assets/x.js`, 'cors', 'pass'],
    ['a HEAD request', 'HEAD', `${ORIGIN}/assets/x.js`, 'cors', 'pass'],
    ['a built script', 'GET', `${ORIGIN}/assets/index-Ab12.js`, 'cors', 'hashed'],
    ['a built font', 'GET', `${ORIGIN}/assets/inter-latin-400-normal-X.woff2`, 'cors', 'hashed'],
    ['the manifest', 'GET', `${ORIGIN}/manifest.webmanifest`, 'same-origin', 'shell'],
    ['an icon', 'GET', `${ORIGIN}/icons/icon-192.png`, 'no-cors', 'shell'],
    ['a file outside the shell', 'GET', `${ORIGIN}/favicon.ico`, 'no-cors', 'pass'],
    ['another origin', 'GET', 'https://fonts.example/assets/a.woff2', 'cors', 'pass'],
    ['another origin, navigating', 'GET', 'https://other.example/clans', 'navigate', 'pass'],
    ['a look-alike /apiary path', 'GET', `${ORIGIN}/apiary`, 'navigate', 'page'],
  ])('%s', (_name, method, url, mode, expected) => {
    expect(handlingFor({ method, url, mode }, ORIGIN, SHELL)).toBe(expected);
  });
});

describe('cachesToDrop', () => {
  const current = cacheName('new');
  it.each([
    ['nothing else kept', [{ name: current, activatedAt: 5 }], []],
    [
      'keeps the newest earlier version, drops older ones',
      [
        { name: cacheName('v1'), activatedAt: 1 },
        { name: cacheName('v3'), activatedAt: 3 },
        { name: cacheName('v2'), activatedAt: 2 },
        { name: current, activatedAt: 9 },
      ],
      [cacheName('v1'), cacheName('v2')],
    ],
    [
      'drops a version that never took over',
      [
        { name: cacheName('v1'), activatedAt: 1 },
        { name: cacheName('half'), activatedAt: null },
        { name: current, activatedAt: null },
      ],
      [cacheName('half')],
    ],
    [
      'leaves caches of other names alone',
      [
        { name: 'someone-else', activatedAt: null },
        { name: cacheName('v1'), activatedAt: 1 },
        { name: cacheName('v0'), activatedAt: 0 },
      ],
      [cacheName('v0')],
    ],
  ])('%s', (_name, shells, dropped) => {
    expect(cachesToDrop(shells, current)).toEqual(dropped);
  });

  it('names every shell cache with one prefix', () => {
    expect(cacheName('abc')).toBe(`${CACHE_PREFIX}abc`);
  });
});
