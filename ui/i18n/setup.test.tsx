import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { afterEach, describe, expect, test } from 'vitest';
import { currentLanguage, setLanguage, setupI18n } from './setup';

describe('start-up language', () => {
  test.each([
    ['nothing stored', null, 'en'],
    ['English', 'en', 'en'],
    ['Spanish', 'es', 'es'],
    ['French', 'fr', 'en'],
    ['the wrong case', 'ES', 'en'],
    ['an empty value', '', 'en'],
  ])('%s starts in the right language and keeps the stored value', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem('th_lang', stored);
    document.documentElement.lang = 'xx';
    setupI18n();
    expect(currentLanguage()).toBe(expected);
    expect(document.documentElement.lang).toBe(expected);
    expect(localStorage.getItem('th_lang')).toBe(stored);
  });
});

describe('lookup', () => {
  const t = (key: string, values?: Record<string, unknown>) => i18next.t(key, values);

  test.each([
    [
      'a count fills its placeholder',
      'clans.subtitle',
      { count: 3 },
      '3 organizations · select one to operate',
    ],
    [
      'a count of one keeps the plural word',
      'clans.subtitle',
      { count: 1 },
      '1 organizations · select one to operate',
    ],
    [
      'markup characters go in unescaped',
      'inv.delConfirm',
      { name: 'A<b> & "C"' },
      'Delete the A<b> & "C" entry?',
    ],
    [
      'a value not given at all stays as written',
      'inv.errMax',
      { max: 5 },
      "⚠ You can't transfer more than 5 {{unit}}.",
    ],
    [
      'an empty value empties the placeholder',
      'inv.errMax',
      { max: 5, unit: '' },
      "⚠ You can't transfer more than 5 .",
    ],
    [
      'an explicit no-value empties it too',
      'inv.errMax',
      { max: 5, unit: undefined },
      "⚠ You can't transfer more than 5 .",
    ],
    [
      'several placeholders',
      'inv.statusCount',
      { shown: 2, total: 9, groups: 1 },
      '2 of 9 item(s) · 1 group(s).',
    ],
    ['a key missing in both shows its path', 'crafting.st.paused', undefined, 'crafting.st.paused'],
  ])('%s', (_case, key, values, expected) => {
    expect(t(key, values)).toBe(expected);
  });

  // Probe texts go into a namespace of their own, leaving the catalogues alone.
  test('spaces inside the braces are ignored', () => {
    i18next.addResource('en', 'probe', 'spaced', 'Hi {{ name }}!');
    expect(i18next.t('spaced', { ns: 'probe', name: 'Ana' })).toBe('Hi Ana!');
  });

  test('a count in Spanish keeps the Spanish text, with no plural variants', () => {
    setLanguage('es');
    expect(t('clans.subtitle', { count: 1 })).toBe('1 organizaciones · selecciona una para operar');
  });

  test('a key missing in Spanish falls back to English', () => {
    setLanguage('es');
    i18next.addResource('en', 'probe', 'onlyEnglish', 'Only in English');
    expect(i18next.t('onlyEnglish', { ns: 'probe' })).toBe('Only in English');
    expect(t('common.retry')).toBe('Reintentar');
  });
});

function Page() {
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');
  return (
    <div>
      <h1>{t('settings.title')}</h1>
      <label>
        {t('inv.search')}
        <input value={filter} onChange={(event) => setFilter(event.target.value)} />
      </label>
    </div>
  );
}

describe('setLanguage', () => {
  afterEach(() => {
    document.documentElement.lang = 'en';
  });

  test('switches every shown text at once, keeps page state, stores the choice', async () => {
    render(<Page />);
    await userEvent.type(screen.getByRole('textbox', { name: 'Search' }), 'quanta');

    act(() => setLanguage('es'));

    expect(screen.getByRole('heading')).toHaveTextContent('Ajustes');
    expect(screen.getByRole('textbox', { name: 'Buscar' })).toHaveValue('quanta');
    expect(localStorage.getItem('th_lang')).toBe('es');
    expect(document.documentElement.lang).toBe('es');
    expect(currentLanguage()).toBe('es');

    act(() => setLanguage('en'));
    expect(screen.getByRole('heading')).toHaveTextContent('Settings');
    expect(document.documentElement.lang).toBe('en');
  });

  test('the stored choice is the language of the next start', () => {
    setLanguage('es');
    setupI18n();
    expect(currentLanguage()).toBe('es');
  });
});
