import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Route, Routes } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n/setup';
import { SettingsPage } from './settings-page';
import { renderAt } from '../test/frame-support';

function settingsAt(...entries: string[]) {
  return renderAt(
    <Routes>
      <Route path="/settings" element={<SettingsPage />} />
      <Route path="/clan/7/inventory" element={<p>inventory page</p>} />
      <Route path="/clans" element={<p>clan list page</p>} />
    </Routes>,
    ...entries,
  );
}

const location = () => screen.getByTestId('location');

afterEach(() => setLanguage('en'));

describe('settings page', () => {
  it('steps back to the page it was opened from', async () => {
    settingsAt('/clan/7/inventory', '/settings');
    await userEvent.click(screen.getByRole('button', { name: '← Back' }));
    expect(await screen.findByText('inventory page')).toBeInTheDocument();
    expect(location().dataset.navigation).toBe('POP');
  });

  it('goes to the clan list, replacing, when it is the first entry', async () => {
    settingsAt('/settings');
    await userEvent.click(screen.getByRole('button', { name: '← Back' }));
    expect(await screen.findByText('clan list page')).toBeInTheDocument();
    expect(location().dataset.navigation).toBe('REPLACE');
  });

  it('changes language in place: title and back button follow at once', async () => {
    settingsAt('/clans', '/settings');
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Language' }));
    await userEvent.click(screen.getByRole('option', { name: /Español/ }));
    expect(screen.getByRole('heading', { name: 'Ajustes' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '← Volver' })).toBeInTheDocument();
    expect(localStorage.getItem('th_lang')).toBe('es');
    expect(location()).toHaveTextContent(/^\/settings$/);
  });

  it('applies and stores a theme the moment it is picked', async () => {
    settingsAt('/settings');
    expect(screen.getByText('Appearance')).toBeInTheDocument();
    expect(screen.getByText('Visual theme of the app.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /Bunker/ }));
    expect(document.documentElement.dataset.theme).toBe('bunker');
    expect(localStorage.getItem('th_theme')).toBe('bunker');
    expect(screen.getByRole('button', { name: /Bunker/ })).toHaveAttribute('aria-pressed', 'true');
  });
});
