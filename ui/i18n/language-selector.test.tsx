import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { describe, expect, test } from 'vitest';
import { LanguageSelector } from './language-selector';

function SettingsLike() {
  const { t } = useTranslation();
  const [note, setNote] = useState('');
  return (
    <div>
      <p>{t('settings.languageHint')}</p>
      <input aria-label="note" value={note} onChange={(event) => setNote(event.target.value)} />
      <LanguageSelector />
      <button type="button">elsewhere</button>
    </div>
  );
}

const toggle = () => screen.getByRole('button', { name: 'Language' });

describe('LanguageSelector', () => {
  test('a closed button announcing a list box, showing the current code', () => {
    render(<LanguageSelector />);
    expect(toggle()).toHaveAttribute('aria-haspopup', 'listbox');
    expect(toggle()).toHaveAttribute('aria-expanded', 'false');
    expect(toggle()).toHaveTextContent('🌐EN▾');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  test('the open list has one option per language, the current one selected and ticked', async () => {
    render(<LanguageSelector />);
    await userEvent.click(toggle());
    expect(toggle()).toHaveAttribute('aria-expanded', 'true');
    const list = screen.getByRole('listbox', { name: 'Language' });
    expect(list).toHaveClass('dropdown');
    const options = within(list).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual(['ENEnglish✓', 'ESEspañol']);
    expect(options.map((option) => option.getAttribute('aria-selected'))).toEqual([
      'true',
      'false',
    ]);
    expect(options[0]).toHaveClass('dd-item', 'on');
    expect(options[1]).not.toHaveClass('on');
  });

  test('choosing Spanish switches the page at once, keeps its state and closes the list', async () => {
    render(<SettingsLike />);
    await userEvent.type(screen.getByRole('textbox', { name: 'note' }), 'keep me');
    await userEvent.click(toggle());
    await userEvent.click(screen.getByRole('option', { name: /Español/ }));

    expect(screen.getByText('Idioma de la interfaz.')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'note' })).toHaveValue('keep me');
    expect(screen.queryByRole('listbox')).toBeNull();
    // Same accessible name in both languages.
    expect(toggle()).toHaveTextContent('ES');
    expect(document.documentElement.lang).toBe('es');
    expect(localStorage.getItem('th_lang')).toBe('es');

    await userEvent.click(toggle());
    expect(screen.getByRole('option', { name: /Español/ })).toHaveAttribute(
      'aria-selected',
      'true',
    );
  });

  test('choosing the current language closes the list too', async () => {
    render(<LanguageSelector />);
    await userEvent.click(toggle());
    await userEvent.click(screen.getByRole('option', { name: /English/ }));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(localStorage.getItem('th_lang')).toBe('en');
  });

  test('a press outside closes the list; one inside does not; the button toggles', async () => {
    render(<SettingsLike />);
    await userEvent.click(toggle());
    await userEvent.click(screen.getByRole('listbox'));
    expect(screen.getByRole('listbox')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'elsewhere' }));
    expect(screen.queryByRole('listbox')).toBeNull();

    await userEvent.click(toggle());
    await userEvent.click(toggle());
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  test('the keyboard reaches and picks an option', async () => {
    render(<LanguageSelector />);
    await userEvent.click(toggle());
    screen.getByRole('option', { name: /English/ }).focus();
    await userEvent.keyboard('{ArrowDown}');
    expect(screen.getByRole('option', { name: /Español/ })).toHaveFocus();
    await userEvent.keyboard('{Enter}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.documentElement.lang).toBe('es');
    expect(toggle()).toHaveFocus();

    await userEvent.click(toggle());
    screen.getByRole('option', { name: /English/ }).focus();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(toggle()).toHaveFocus();
  });
});
