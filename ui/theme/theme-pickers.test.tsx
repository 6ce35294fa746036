import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test } from 'vitest';
import { ThemeOptions, ThemeSwatches } from './theme-pickers';

const pressed = () =>
  screen.getAllByRole('button').map((button) => button.getAttribute('aria-pressed'));

describe('ThemeSwatches', () => {
  test('a labelled row of four text-less swatches, the current one pressed', () => {
    const { container } = render(<ThemeSwatches label="THEME" />);
    expect(container.firstChild).toHaveClass('themesel');
    expect(screen.getByText('THEME')).toHaveClass('t-lbl');
    const swatches = screen.getAllByRole('button');
    expect(swatches.map((button) => button.getAttribute('aria-label'))).toEqual([
      'Neon HUD',
      'Vanguard',
      'Atlas',
      'Bunker',
    ]);
    expect(swatches.map((button) => button.title)).toEqual([
      'Neon HUD',
      'Vanguard',
      'Atlas',
      'Bunker',
    ]);
    expect(swatches.every((button) => button.textContent === '')).toBe(true);
    expect(swatches[0]).toHaveClass('sw', 'sw-neon', 'on');
    expect(pressed()).toEqual(['true', 'false', 'false', 'false']);
  });

  test('without a label there is no label text', () => {
    const { container } = render(<ThemeSwatches />);
    expect(container.querySelector('.t-lbl')).toBeNull();
  });

  test('pressing a swatch switches the theme everywhere', async () => {
    render(
      <>
        <ThemeSwatches />
        <ThemeOptions />
      </>,
    );
    await userEvent.click(screen.getAllByRole('button', { name: 'Bunker' })[0]);
    expect(document.documentElement.dataset.theme).toBe('bunker');
    expect(localStorage.getItem('th_theme')).toBe('bunker');
    expect(pressed()).toEqual([
      'false',
      'false',
      'false',
      'true',
      'false',
      'false',
      'false',
      'true',
    ]);
  });
});

describe('ThemeOptions', () => {
  test('four named options with swatch and tick, the current one pressed', async () => {
    render(<ThemeOptions />);
    const options = screen.getAllByRole('button');
    expect(options.map((button) => button.textContent)).toEqual([
      'Neon HUD✓',
      'Vanguard✓',
      'Atlas✓',
      'Bunker✓',
    ]);
    expect(screen.getByRole('button', { name: 'Neon HUD' })).toHaveClass('opt', 'on');

    await userEvent.click(screen.getByRole('button', { name: 'Atlas' }));
    expect(pressed()).toEqual(['false', 'false', 'true', 'false']);
    const atlas = screen.getByRole('button', { name: 'Atlas' });
    expect(atlas).toHaveClass('on');
    // The option itself is marked current; its swatch keeps only the two swatch classes.
    expect(atlas.querySelector('.sw')?.className).toBe('sw sw-atlas');
    expect(atlas.querySelector('.on-tick')).toHaveTextContent('✓');
    expect(document.documentElement.dataset.theme).toBe('atlas');
  });
});
