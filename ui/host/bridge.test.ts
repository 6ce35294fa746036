import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Channel, Resource, insideDesktopHost, invoke } from './bridge';
import { listen } from './event';
import { openWindow } from './window';

type Call = { cmd: string; args: Record<string, unknown> };
type Answer = (call: Call) => Promise<unknown>;

let calls: Call[];
let answer: Answer;

function fakeHost() {
  calls = [];
  answer = async () => null;
  const postMessage = vi.fn((message: Call) => {
    calls.push(message);
    return answer(message);
  });
  window.webkit = { messageHandlers: { tallyhold: { postMessage } } };
  return postMessage;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

afterEach(() => {
  delete window.isDesktopHost;
  delete window.webkit;
});

describe('in a browser', () => {
  it('no bridge call is attempted, even where a message handler exists', async () => {
    const postMessage = fakeHost();
    expect(insideDesktopHost()).toBe(false);
    expect(window.__TALLYHOLD_BRIDGE__).toBeUndefined();
    await expect(invoke('oauth_loopback')).rejects.toThrow('not running inside the desktop host');
    await expect(listen('oauth-token', () => {})).rejects.toThrow();
    openWindow('oauth', {
      url: 'https://x.test/',
      title: 't',
      width: 1,
      height: 1,
      center: true,
      resizable: false,
      userAgent: 'ua',
    });
    await Promise.resolve();
    expect(postMessage).not.toHaveBeenCalled();
  });

  it.each([undefined, false, 'true', 1])('the marker must be exactly true (%s is not)', (value) => {
    (window as { isDesktopHost?: unknown }).isDesktopHost = value;
    expect(insideDesktopHost()).toBe(false);
  });
});

describe('in the desktop host', () => {
  beforeEach(() => {
    window.isDesktopHost = true;
    fakeHost();
  });

  it('a call posts the command and its JSON arguments and resolves with the result', async () => {
    answer = async () => 43117;
    await expect(invoke<number>('oauth_loopback')).resolves.toBe(43117);
    const stamp = new Date('2026-01-02T03:04:05Z');
    answer = async () => ({ ok: [1, null] });
    await expect(invoke('x.y', { when: stamp, skip: undefined, n: 2 })).resolves.toEqual({
      ok: [1, null],
    });
    expect(calls).toEqual([
      { cmd: 'oauth_loopback', args: {} },
      { cmd: 'x.y', args: { when: '2026-01-02T03:04:05.000Z', n: 2 } },
    ]);
    expect(window.__TALLYHOLD_BRIDGE__).toBeDefined();
  });

  it.each([
    ['an Error', () => Promise.reject(new Error('command not allowed'))],
    ['a bare text', () => Promise.reject('command not allowed')],
  ])('a refusal given as %s rejects with an Error carrying its text', async (_kind, refuse) => {
    answer = refuse;
    const failure = await invoke('process.restart').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe('command not allowed');
  });

  it('a channel goes to the host as a reference, not as data', async () => {
    const channel = new Channel(() => {});
    await invoke('update.download', { onEvent: channel });
    expect(calls[0].args).toEqual({ onEvent: { __tallyholdChannel: channel.id } });
    channel.close();
  });

  it('a resource is named by its id and released through the host', async () => {
    const pending = new Resource(7);
    await invoke('update.install', { rid: pending });
    await pending.close();
    expect(calls).toEqual([
      { cmd: 'update.install', args: { rid: 7 } },
      { cmd: 'resources.close', args: { rid: 7 } },
    ]);
  });
});

describe('progress channel', () => {
  beforeEach(() => {
    window.isDesktopHost = true;
    fakeHost();
  });

  function deliver<T>(channel: Channel<T>, ...envelopes: unknown[]) {
    for (const envelope of envelopes) {
      window.__TALLYHOLD_BRIDGE__!.deliverChannel(channel.id, envelope);
    }
  }

  it.each([
    ['in order', [0, 1, 2, 3]],
    ['reversed', [3, 2, 1, 0]],
    ['shuffled', [2, 0, 3, 1]],
    ['end first', [3, 1, 0, 2]],
  ])('messages arriving %s reach the handler in index order, then the end', (_name, order) => {
    const seen: unknown[] = [];
    const channel = new Channel<{ chunk: number }>(
      (message) => seen.push(message.chunk),
      () => seen.push('end'),
    );
    void invoke('install', { onEvent: channel });
    const envelope = (index: number) =>
      index === 3 ? { index, end: true } : { index, message: { chunk: index * 10 } };
    deliver(channel, ...order.map(envelope));
    expect(seen).toEqual([0, 10, 20, 'end']);
  });

  it('nothing is handed on while an earlier index is missing', () => {
    const seen: unknown[] = [];
    const channel = new Channel((message) => seen.push(message));
    deliver(channel, { index: 1, message: 'b' }, { index: 2, message: 'c' });
    expect(seen).toEqual([]);
    deliver(channel, { index: 0, message: 'a' });
    expect(seen).toEqual(['a', 'b', 'c']);
    channel.close();
  });

  it('duplicates, bad envelopes and anything after the end are dropped', () => {
    const seen: unknown[] = [];
    let ends = 0;
    const channel = new Channel(
      (message) => seen.push(message),
      () => (ends += 1),
    );
    deliver(
      channel,
      '{"index":0,"message":"a"}',
      { index: 0, message: 'again' },
      { index: 'x', message: 'bad' },
      'not json',
      null,
      { index: 1, end: true },
      { index: 2, message: 'late' },
      { index: 1, end: true },
    );
    expect(seen).toEqual(['a']);
    expect(ends).toBe(1);
  });

  it('messages for another channel do not leak in', () => {
    const seen: unknown[] = [];
    const mine = new Channel((message) => seen.push(message));
    const other = new Channel(() => {});
    deliver(other, { index: 0, message: 'theirs' });
    deliver(mine, { index: 0, message: 'mine' });
    expect(seen).toEqual(['mine']);
    mine.close();
    other.close();
  });
});

describe('events', () => {
  beforeEach(() => {
    window.isDesktopHost = true;
    fakeHost();
  });

  let nextId = 100;
  let ids: number[];
  function hostAssignsIds() {
    ids = [];
    answer = async ({ cmd }) => {
      if (cmd !== 'event.listen') return null;
      ids.push(nextId);
      return nextId++;
    };
  }

  it('listen resolves only once the host has the subscription in place', async () => {
    const reply = deferred<unknown>();
    answer = () => reply.promise;
    let settled = false;
    const subscribing = listen('oauth-token', () => {}).then((unlisten) => {
      settled = true;
      return unlisten;
    });
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual([{ cmd: 'event.listen', args: { event: 'oauth-token' } }]);
    expect(settled).toBe(false);
    reply.resolve(5);
    expect(typeof (await subscribing)).toBe('function');
  });

  it('two handlers of one event both receive a delivered event, each as { payload }', async () => {
    hostAssignsIds();
    const first = vi.fn();
    const second = vi.fn();
    await listen('oauth-token', first);
    await listen('oauth-token', second);
    const [a, b] = ids;
    window.__TALLYHOLD_BRIDGE__!.deliverEvent(a, { event: 'oauth-token', payload: 'tok' });
    window.__TALLYHOLD_BRIDGE__!.deliverEvent(b, '{"event":"oauth-token","payload":"tok"}');
    expect(first).toHaveBeenCalledExactlyOnceWith({ payload: 'tok' });
    expect(second).toHaveBeenCalledExactlyOnceWith({ payload: 'tok' });
  });

  it('unlisten removes the handler locally before telling the host, and only once', async () => {
    hostAssignsIds();
    const handler = vi.fn();
    const unlisten = await listen('oauth-token', handler);
    const [id] = ids;
    answer = async ({ cmd }) => {
      // The host is told second: by now a late delivery must already be ignored.
      if (cmd === 'event.unlisten') {
        window.__TALLYHOLD_BRIDGE__!.deliverEvent(id, { event: 'oauth-token', payload: 'late' });
      }
      return null;
    };
    await unlisten();
    await unlisten();
    expect(handler).not.toHaveBeenCalled();
    expect(calls.filter((c) => c.cmd === 'event.unlisten')).toEqual([
      { cmd: 'event.unlisten', args: { event: 'oauth-token', id } },
    ]);
  });

  it('an event for an id nobody holds is dropped', () => {
    expect(() =>
      window.__TALLYHOLD_BRIDGE__!.deliverEvent(99999, { event: 'x', payload: 1 }),
    ).not.toThrow();
  });
});

describe('openWindow', () => {
  beforeEach(() => {
    window.isDesktopHost = true;
    fakeHost();
  });

  const options = {
    url: 'http://service.test/api/v1/auth/google?redirect=x',
    title: 'Sign in with Google',
    width: 480,
    height: 660,
    center: true,
    resizable: false,
    userAgent: 'UA',
  };

  it('asks the host for the window and returns at once, before the host answers', () => {
    answer = () => new Promise(() => {});
    expect(openWindow('oauth', options)).toBeUndefined();
    expect(calls).toEqual([{ cmd: 'window.create', args: { label: 'oauth', ...options } }]);
  });

  it('a refusal (label taken) is swallowed', async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    answer = () => Promise.reject(new Error('a window labelled "oauth" already exists'));
    openWindow('oauth', options);
    await new Promise((r) => setTimeout(r, 10));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});
