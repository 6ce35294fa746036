export {
  THEMES,
  THEME_LABELS,
  THEME_SETTING,
  ThemeStore,
  applyStoredTheme,
  isTheme,
  storedTheme,
  type Theme,
  type ThemeState,
} from './theme-store';
export { ThemeSwatches, ThemeOptions, type ThemeSwatchesProps } from './theme-pickers';
export { Modal, type ModalProps } from './modal';
export { useClickOutside } from './use-click-outside';
