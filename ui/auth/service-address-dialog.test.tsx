import { cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { currentServiceUrl, useServiceAddress } from '../api/config';
import { SERVICE_ADDRESS_SETTING } from '../api/service-address';
import { SettingsPage } from '../frame/settings-page';
import { installFakeHost, removeFakeHost } from '../test/fake-host';
import { renderAt } from '../test/frame-support';
import { LoginPage } from './login-page';
import { useAuth } from './use-auth';

// Addresses the stand-in network knows: a service, a web site, nothing.
function network() {
  const asked: string[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL) => {
    const url = String(input);
    asked.push(url);
    if (url.startsWith('https://tally.clan.example/')) {
      return new Response('{"providers":["google"]}', { status: 200 });
    }
    if (url.startsWith('https://www.clan.example/')) {
      return new Response('<!doctype html>', { status: 404 });
    }
    throw new TypeError('Failed to fetch');
  });
  vi.stubGlobal('fetch', fetchMock);
  return asked;
}

function signedIn() {
  localStorage.setItem('th_token', 'tok-1');
  useAuth.setState({ token: 'tok-1', user: null, memberships: [], status: 'idle' });
}

function renderSettings() {
  renderAt(
    <Routes>
      <Route path="/settings" element={<SettingsPage />} />
    </Routes>,
    '/settings',
  );
}

async function changeTo(address: string) {
  const field = screen.getByLabelText('Address');
  await userEvent.clear(field);
  await userEvent.type(field, address);
  await userEvent.click(screen.getByRole('button', { name: 'Check and use' }));
}

beforeEach(() => {
  installFakeHost({});
  useServiceAddress.setState({ chosen: null });
  useAuth.setState({ token: null, user: null, memberships: [], status: 'idle' });
});

afterEach(() => {
  removeFakeHost();
  vi.unstubAllGlobals();
});

describe('the service address in the desktop app', () => {
  it('is changed from the sign-in screen once the new address answers as a service', async () => {
    const asked = network();
    renderAt(
      <Routes>
        <Route path="/login" element={<LoginPage />} />
      </Routes>,
      '/login',
    );
    const line = screen.getByText(/^Service:/);
    expect(line).toHaveTextContent('Service: service.test · change');
    await userEvent.click(within(line).getByRole('button', { name: 'change' }));
    const dialog = screen.getByRole('dialog', { name: 'Service address' });
    expect(within(dialog).getByLabelText('Address')).toHaveValue('http://service.test');

    // Refusals name the problem and keep nothing.
    const cases: [string, string][] = [
      ['http://tally.clan.example', 'The address must use https (http only for this computer).'],
      ['https://tally.clan.example/app', 'Enter a web address such as'],
      ['https://www.clan.example', 'That address does not answer as a Tallyhold service.'],
      ['https://gone.clan.example', 'No answer from that address. Check it and your connection.'],
    ];
    for (const [address, text] of cases) {
      await changeTo(address);
      expect(await within(dialog).findByRole('alert')).toHaveTextContent(text);
      expect(localStorage.getItem(SERVICE_ADDRESS_SETTING)).toBeNull();
      expect(currentServiceUrl()).toBe('http://service.test');
    }
    // Only the two that passed the form check were asked.
    expect(asked.filter((url) => url.includes('clan.example'))).toEqual([
      'https://www.clan.example/api/v1/auth/providers',
      'https://gone.clan.example/api/v1/auth/providers',
    ]);

    await changeTo('tally.clan.example');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(localStorage.getItem(SERVICE_ADDRESS_SETTING)).toBe('https://tally.clan.example');
    expect(currentServiceUrl()).toBe('https://tally.clan.example');
    expect(screen.getByText(/^Service:/)).toHaveTextContent('Service: tally.clan.example · change');
  });

  it('signs out when the address changes, and not when it stays', async () => {
    network();
    signedIn();
    renderSettings();
    expect(screen.getByText('http://service.test')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Change' }));
    // The same address, written differently, is no change.
    await changeTo('HTTP://service.test/');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(useAuth.getState().token).toBe('tok-1');

    await userEvent.click(screen.getByRole('button', { name: 'Change' }));
    await changeTo('https://tally.clan.example');
    expect(useAuth.getState().token).toBeNull();
    expect(localStorage.getItem('th_token')).toBeNull();
    expect(screen.getByText('https://tally.clan.example')).toBeInTheDocument();

    // Back to the build's address: the setting is forgotten, and again a sign-out.
    signedIn();
    await userEvent.click(screen.getByRole('button', { name: 'Change' }));
    await userEvent.click(screen.getByRole('button', { name: 'Use the default' }));
    expect(localStorage.getItem(SERVICE_ADDRESS_SETTING)).toBeNull();
    expect(currentServiceUrl()).toBe('http://service.test');
    expect(useAuth.getState().token).toBeNull();
  });

  it('a probe that answers after the dialog closed keeps nothing', async () => {
    let answer: (response: Response) => void = () => undefined;
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))),
    );
    signedIn();
    renderSettings();
    await userEvent.click(screen.getByRole('button', { name: 'Change' }));
    await changeTo('https://tally.clan.example');
    expect(screen.getByRole('button', { name: 'Checking…' })).toBeDisabled();
    await userEvent.keyboard('{Escape}');
    answer(new Response('{"providers":[]}', { status: 200 }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(currentServiceUrl()).toBe('http://service.test');
    expect(useAuth.getState().token).toBe('tok-1');
  });
});

describe('in a browser', () => {
  it('offers no service setting: the page’s own service is the one', () => {
    removeFakeHost();
    renderAt(
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="/settings" element={<SettingsPage />} />
      </Routes>,
      '/login',
    );
    expect(screen.queryByText(/^Service:/)).not.toBeInTheDocument();
    cleanup();
    renderSettings();
    expect(screen.getByText('Language')).toBeInTheDocument();
    expect(screen.queryByText('Service')).not.toBeInTheDocument();
  });
});
