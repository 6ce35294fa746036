import '@testing-library/jest-dom/vitest';
import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';
import { setupI18n } from '../i18n/setup';
import { ThemeStore } from '../theme/theme-store';

// Every component test renders with both catalogues and the stored language.
setupI18n();

afterEach(() => {
  cleanup();
  localStorage.clear();
  // Start the next test in English and neon, as a fresh start would.
  setupI18n();
  ThemeStore.setState({ theme: 'neon' });
  document.documentElement.dataset.theme = 'neon';
});
