import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpWebApp, type WebAppSetting } from './set-up-web-app';

let register: ReturnType<typeof vi.fn>;
let loadListeners: (() => void)[];

function setting(overrides: Partial<WebAppSetting> = {}): WebAppSetting {
  return {
    desktop: false,
    built: true,
    document,
    window: {
      addEventListener: ((type: string, listener: () => void) => {
        if (type === 'load') loadListeners.push(listener);
      }) as Window['addEventListener'],
    },
    serviceWorker: { register } as unknown as WebAppSetting['serviceWorker'],
    ...overrides,
  };
}

const manifestLinks = () => document.head.querySelectorAll('link[rel="manifest"]');

beforeEach(() => {
  document.head.innerHTML = '';
  register = vi.fn(() => Promise.resolve({}));
  loadListeners = [];
});

describe('setUpWebApp', () => {
  it('in a browser, links the manifest and registers the worker for the whole origin', () => {
    expect(setUpWebApp(setting())).toBe(true);
    expect([...manifestLinks()].map((l) => l.getAttribute('href'))).toEqual([
      '/manifest.webmanifest',
    ]);
    // jsdom's document has finished loading, so registration is immediate.
    expect(register).toHaveBeenCalledWith('/sw.js', { scope: '/' });
  });

  it('waits for the page to load before registering', () => {
    const loading = {
      readyState: 'loading',
      head: document.head,
      querySelector: document.querySelector.bind(document),
      createElement: document.createElement.bind(document),
    } as unknown as Document;
    setUpWebApp(setting({ document: loading }));
    expect(register).not.toHaveBeenCalled();
    loadListeners.forEach((listener) => listener());
    expect(register).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['inside the desktop host', { desktop: true }],
    ['from the development server', { built: false }],
  ])('does nothing %s', (_name, overrides) => {
    expect(setUpWebApp(setting(overrides))).toBe(false);
    expect(manifestLinks()).toHaveLength(0);
    expect(register).not.toHaveBeenCalled();
    expect(loadListeners).toHaveLength(0);
  });

  it('without worker support still links the manifest', () => {
    expect(setUpWebApp(setting({ serviceWorker: undefined }))).toBe(true);
    expect(manifestLinks()).toHaveLength(1);
  });

  it('links the manifest once, and a refused registration stays quiet', async () => {
    register.mockImplementation(() => Promise.reject(new Error('refused')));
    setUpWebApp(setting());
    setUpWebApp(setting());
    expect(manifestLinks()).toHaveLength(1);
    await Promise.resolve();
    expect(register).toHaveBeenCalledTimes(2);
  });
});
