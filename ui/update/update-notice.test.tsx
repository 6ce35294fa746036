import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../frame/app';
import { appRoutes } from '../frame/app-routes';
import {
  installFakeHost,
  removeFakeHost,
  type HostAnswers,
  type HostCall,
} from '../test/fake-host';

const DESCRIPTION = {
  rid: 4,
  currentVersion: '0.6.0',
  version: '0.6.1',
  date: '2026-03-01T12:00:00Z',
  notes: 'notes',
  manifest: { version: 'v0.6.1' },
};

let calls: HostCall[];
let answers: HostAnswers;

// The notice's module keeps the once-per-page flag: each test loads it afresh.
async function renderInterface() {
  vi.resetModules();
  const { UpdateNotice } = await import('./update-notice');
  window.history.replaceState(null, '', '/login');
  return render(<App routes={appRoutes()} notice={<UpdateNotice />} />);
}

beforeEach(() => {
  answers = {
    'update.check': () => DESCRIPTION,
    'update.download_and_install': () => null,
    'process.restart': () => null,
  };
});

afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

describe('the update notice inside the desktop host', () => {
  beforeEach(() => {
    calls = installFakeHost(answers).calls;
  });

  it('shows the banner over the sign-in page, then restarts into the new version', async () => {
    let finishInstall!: () => void;
    answers['update.download_and_install'] = () =>
      new Promise((resolve) => (finishInstall = () => resolve(null)));
    await renderInterface();

    expect(await screen.findByRole('status')).toHaveTextContent('Updating to v0.6.1…');
    expect(screen.getByRole('button', { name: /google/i })).toBeInTheDocument();
    expect(calls.map((call) => call.cmd)).toEqual(['update.check', 'update.download_and_install']);
    expect(calls[1].args).toEqual({ rid: 4, onEvent: { __tallyholdChannel: expect.any(Number) } });

    await act(async () => finishInstall());
    expect(await screen.findByRole('status')).toHaveTextContent('Restarting…');
    expect(localStorage.getItem('th-just-updated')).toBe('1');
    await vi.waitFor(() => expect(calls.at(-1)?.cmd).toBe('process.restart'), { timeout: 3000 });
    expect(calls).toHaveLength(3);
  });

  it('a refused download is logged under [updater] and the banner goes away', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    answers['update.download_and_install'] = async () => {
      throw new Error("the update's signature does not match the downloaded file");
    };
    await renderInterface();
    await vi.waitFor(() => expect(errors).toHaveBeenCalledTimes(1));
    expect(errors.mock.calls[0][0]).toBe('[updater]');
    expect(String(errors.mock.calls[0][1])).toContain('signature does not match');
    expect(screen.queryByRole('status')).toBeNull();
    expect(calls.map((call) => call.cmd)).toEqual(['update.check', 'update.download_and_install']);
    expect(localStorage.getItem('th-just-updated')).toBeNull();
  });

  it('no newer version shows nothing and asks nothing more', async () => {
    answers['update.check'] = async () => null;
    await renderInterface();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByRole('status')).toBeNull();
    expect(calls).toHaveLength(1);
  });

  it('right after an install the start is skipped and the marker removed', async () => {
    localStorage.setItem('th-just-updated', '1');
    await renderInterface();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(calls).toEqual([]);
    expect(localStorage.getItem('th-just-updated')).toBeNull();
  });
});

describe('the update notice in a browser', () => {
  it('asks nothing and shows nothing', async () => {
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { tallyhold: { postMessage } } };
    localStorage.setItem('th-just-updated', '1');
    await renderInterface();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(postMessage).not.toHaveBeenCalled();
    expect(screen.queryByRole('status')).toBeNull();
    expect(localStorage.getItem('th-just-updated')).toBe('1');
  });
});
