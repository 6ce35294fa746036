import { THEME_LABELS, THEMES, ThemeStore } from './theme-store';

export interface ThemeSwatchesProps {
  /** Text before the swatches (the sign-in page passes its "THEME" label). */
  label?: string;
}

/** A framed row of one square swatch button per theme. */
export function ThemeSwatches({ label }: ThemeSwatchesProps) {
  const theme = ThemeStore((state) => state.theme);
  const setTheme = ThemeStore((state) => state.setTheme);
  return (
    <div className="themesel">
      {label !== undefined && <span className="t-lbl">{label}</span>}
      {THEMES.map((key) => (
        <button
          key={key}
          type="button"
          className={`sw sw-${key}${key === theme ? ' on' : ''}`}
          title={THEME_LABELS[key]}
          aria-label={THEME_LABELS[key]}
          aria-pressed={key === theme}
          onClick={() => setTheme(key)}
        />
      ))}
    </div>
  );
}

/** The settings page's theme choice: one option button per theme. */
export function ThemeOptions() {
  const theme = ThemeStore((state) => state.theme);
  const setTheme = ThemeStore((state) => state.setTheme);
  return (
    <div className="optrow">
      {THEMES.map((key) => (
        <button
          key={key}
          type="button"
          className={`opt${key === theme ? ' on' : ''}`}
          aria-pressed={key === theme}
          onClick={() => setTheme(key)}
        >
          <span className={`sw sw-${key}`} aria-hidden="true" />
          <span className="nm">{THEME_LABELS[key]}</span>
          <span className="on-tick" aria-hidden="true">
            ✓
          </span>
        </button>
      ))}
    </div>
  );
}
