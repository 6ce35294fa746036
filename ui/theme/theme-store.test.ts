import { act } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { applyStoredTheme, THEME_LABELS, THEMES, ThemeStore } from './theme-store';

describe('the stored theme at start', () => {
  test.each([
    ['nothing stored', null, 'neon'],
    ['atlas', 'atlas', 'atlas'],
    ['bunker', 'bunker', 'bunker'],
    ['the wrong case', 'Neon', 'neon'],
    ['an unknown key', 'solarized', 'neon'],
  ])(
    '%s paints the root and seeds the store, leaving the stored value',
    async (_c, stored, expected) => {
      if (stored !== null) localStorage.setItem('th_theme', stored);
      document.documentElement.removeAttribute('data-theme');

      expect(applyStoredTheme()).toBe(expected);
      expect(document.documentElement.dataset.theme).toBe(expected);

      // A fresh start: the store reads the same setting when it is created.
      vi.resetModules();
      const fresh = await import('./theme-store');
      expect(fresh.ThemeStore.getState().theme).toBe(expected);
      expect(localStorage.getItem('th_theme')).toBe(stored);
    },
  );
});

describe('setTheme', () => {
  test('stores the key, sets the root and the state', () => {
    const seen: string[] = [];
    const stop = ThemeStore.subscribe((state) => seen.push(state.theme));
    act(() => ThemeStore.getState().setTheme('vanguard'));
    stop();
    expect(localStorage.getItem('th_theme')).toBe('vanguard');
    expect(document.documentElement.dataset.theme).toBe('vanguard');
    expect(seen).toEqual(['vanguard']);
  });

  test('choosing the current theme stores it again', () => {
    localStorage.setItem('th_theme', 'Neon');
    ThemeStore.getState().setTheme('neon');
    expect(localStorage.getItem('th_theme')).toBe('neon');
  });
});

test('themes and labels in their fixed order', () => {
  expect(THEMES.map((key) => [key, THEME_LABELS[key]])).toEqual([
    ['neon', 'Neon HUD'],
    ['vanguard', 'Vanguard'],
    ['atlas', 'Atlas'],
    ['bunker', 'Bunker'],
  ]);
});
