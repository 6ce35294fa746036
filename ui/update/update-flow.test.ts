import { describe, expect, it, vi } from 'vitest';
import type { Update } from '../host/updater';
import { runUpdateFlow, type UpdateFlowDeps, type UpdateState } from './update-flow';

const OFFER: Update = {
  rid: 4,
  currentVersion: '0.6.0',
  version: '0.6.1',
  date: null,
  notes: null,
  manifest: {},
};

/** A host and a page for one run; every step of the flow is recorded in `events`. */
function fakePage({
  inside = true,
  stored = {} as Record<string, string>,
  check = async (): Promise<Update | null> => OFFER,
  install = async (_update: Update): Promise<void> => {},
  relaunch = async (): Promise<void> => {},
  loadGlue,
  blockedStorage = false,
}: {
  inside?: boolean;
  stored?: Record<string, string>;
  check?: () => Promise<Update | null>;
  install?: (update: Update) => Promise<void>;
  relaunch?: () => Promise<void>;
  loadGlue?: UpdateFlowDeps['loadGlue'];
  blockedStorage?: boolean;
} = {}) {
  const events: string[] = [];
  const states: UpdateState[] = [];
  const logged: unknown[][] = [];
  let tornDown = false;
  const blocked = () => {
    if (blockedStorage) throw new DOMException('blocked', 'SecurityError');
  };
  const deps: UpdateFlowDeps = {
    insideDesktopHost: () => inside,
    storage: {
      getItem: (key) => {
        blocked();
        return stored[key] ?? null;
      },
      setItem: (key, value) => {
        blocked();
        events.push(`store ${key}=${value}`);
        stored[key] = value;
      },
      removeItem: (key) => {
        blocked();
        events.push(`remove ${key}`);
        delete stored[key];
      },
    },
    loadGlue:
      loadGlue ??
      (async () => {
        events.push('load glue');
        return {
          check: () => {
            events.push('check');
            return check();
          },
          downloadAndInstall: (update) => {
            events.push(`install ${update.version}`);
            return install(update);
          },
          relaunch: () => {
            events.push('relaunch');
            return relaunch();
          },
        };
      }),
    setState: (state) => {
      states.push(state);
      events.push(`state ${state.status}${state.version ? ` ${state.version}` : ''}`);
    },
    tornDown: () => tornDown,
    log: (...args) => {
      logged.push(args);
      events.push('log');
    },
    settle: async () => {
      events.push('settle');
    },
  };
  return { deps, events, states, logged, stored, tearDown: () => (tornDown = true) };
}

describe('the update flow', () => {
  it('does nothing at all outside the desktop host', async () => {
    const page = fakePage({ inside: false, stored: { 'th-just-updated': '1' } });
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual([]);
    expect(page.stored).toEqual({ 'th-just-updated': '1' });
  });

  it('skips exactly one start after an install and removes the marker', async () => {
    const page = fakePage({ stored: { 'th-just-updated': '1' } });
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual(['remove th-just-updated']);
    await runUpdateFlow(page.deps);
    expect(page.events.slice(1, 3)).toEqual(['load glue', 'state checking']);
  });

  it('a marker of any value counts as present: removed, and this start skips the check', async () => {
    const page = fakePage({ stored: { 'th-just-updated': 'yes' }, check: async () => null });
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual(['remove th-just-updated']);
    await runUpdateFlow(page.deps);
    expect(page.events.slice(1)).toEqual(['load glue', 'state checking', 'check', 'state idle']);
  });

  it('no newer version: checking, then idle, nothing logged', async () => {
    const page = fakePage({ check: async () => null });
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual(['load glue', 'state checking', 'check', 'state idle']);
  });

  it('an offered update downloads, shows done, marks the next start and restarts', async () => {
    const page = fakePage();
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual([
      'load glue',
      'state checking',
      'check',
      'state downloading 0.6.1',
      'install 0.6.1',
      'state done 0.6.1',
      'store th-just-updated=1',
      'settle',
      'relaunch',
    ]);
    expect(page.logged).toEqual([]);
  });

  it.each([
    [
      'the check',
      { check: async () => Promise.reject(new Error('no valid release could be fetched')) },
      ['state checking', 'check', 'log', 'state idle'],
    ],
    [
      'the download or its signature',
      { install: async () => Promise.reject(new Error('signature does not match')) },
      ['state checking', 'check', 'state downloading 0.6.1', 'install 0.6.1', 'log', 'state idle'],
    ],
    [
      'the restart',
      { relaunch: async () => Promise.reject(new Error('cannot restart')) },
      [
        'state checking',
        'check',
        'state downloading 0.6.1',
        'install 0.6.1',
        'state done 0.6.1',
        'store th-just-updated=1',
        'settle',
        'relaunch',
        'log',
        'state idle',
      ],
    ],
  ])('a failure of %s is logged once under [updater] and ends idle', async (_, fails, after) => {
    const page = fakePage(fails);
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual(['load glue', ...after]);
    expect(page.logged).toHaveLength(1);
    expect(page.logged[0][0]).toBe('[updater]');
    expect(page.logged[0][1]).toBeInstanceOf(Error);
  });

  it('glue that fails to load is logged and nothing is asked', async () => {
    const page = fakePage({ loadGlue: () => Promise.reject(new Error('chunk missing')) });
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual(['log', 'state idle']);
  });

  it('stops silently when torn down while the host answers', async () => {
    let answerCheck!: (update: Update | null) => void;
    const checking = fakePage({ check: () => new Promise((resolve) => (answerCheck = resolve)) });
    const run = runUpdateFlow(checking.deps);
    await vi.waitFor(() => expect(checking.events).toContain('check'));
    checking.tearDown();
    answerCheck(OFFER);
    await run;
    expect(checking.events.at(-1)).toBe('check');

    let failInstall!: (error: Error) => void;
    const installing = fakePage({
      install: () => new Promise((_, reject) => (failInstall = reject)),
    });
    const second = runUpdateFlow(installing.deps);
    await vi.waitFor(() => expect(installing.events).toContain('install 0.6.1'));
    installing.tearDown();
    failInstall(new Error('late failure'));
    await second;
    expect(installing.events.at(-1)).toBe('install 0.6.1');
    expect(installing.logged).toEqual([]);
  });

  it('an install that returns after the tear-down neither marks nor restarts', async () => {
    let finish!: () => void;
    const page = fakePage({ install: () => new Promise<void>((resolve) => (finish = resolve)) });
    const run = runUpdateFlow(page.deps);
    await vi.waitFor(() => expect(page.events).toContain('install 0.6.1'));
    page.tearDown();
    finish();
    await run;
    expect(page.events.at(-1)).toBe('install 0.6.1');
    expect(page.stored).toEqual({});
  });

  it('blocked storage counts as no marker, and the restart still happens', async () => {
    const page = fakePage({ blockedStorage: true });
    await runUpdateFlow(page.deps);
    expect(page.events).toEqual([
      'load glue',
      'state checking',
      'check',
      'state downloading 0.6.1',
      'install 0.6.1',
      'state done 0.6.1',
      'settle',
      'relaunch',
    ]);
  });
});

describe('once per page life', () => {
  it('later starts in the same page return at once', async () => {
    vi.resetModules();
    const { startUpdateFlowOnce } = await import('./update-flow');
    const first = fakePage({ check: async () => null });
    const second = fakePage({ check: async () => null });
    startUpdateFlowOnce(first.deps);
    startUpdateFlowOnce(second.deps);
    await vi.waitFor(() => expect(first.events).toContain('state idle'));
    expect(second.events).toEqual([]);
  });
});
