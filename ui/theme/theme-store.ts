import { create } from 'zustand';

export const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;

export type Theme = (typeof THEMES)[number];

/** Theme names are the same in every language. */
export const THEME_LABELS: Record<Theme, string> = {
  neon: 'Neon HUD',
  vanguard: 'Vanguard',
  atlas: 'Atlas',
  bunker: 'Bunker',
};

export const THEME_SETTING = 'th_theme';

export function isTheme(value: unknown): value is Theme {
  return typeof value === 'string' && (THEMES as readonly string[]).includes(value);
}

/** The stored theme; anything else stored (or nothing) means neon. */
export function storedTheme(): Theme {
  try {
    const stored = localStorage.getItem(THEME_SETTING);
    return isTheme(stored) ? stored : 'neon';
  } catch {
    return 'neon';
  }
}

function markRoot(theme: Theme): void {
  document.documentElement.dataset.theme = theme;
}

/** Paints the stored theme on the root; call before the first render. */
export function applyStoredTheme(): Theme {
  const theme = storedTheme();
  markRoot(theme);
  return theme;
}

export interface ThemeState {
  theme: Theme;
  setTheme: (theme: Theme) => void;
}

export const ThemeStore = create<ThemeState>((set) => ({
  theme: storedTheme(),
  setTheme: (theme) => {
    try {
      localStorage.setItem(THEME_SETTING, theme);
    } catch {
      // Storage refused: the look still changes for this session.
    }
    markRoot(theme);
    set({ theme });
  },
}));
