import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { en } from './en';
import { es } from './es';
import { isLanguage, LANGUAGE_SETTING, type Language } from './languages';

function storedLanguage(): Language {
  try {
    const stored = localStorage.getItem(LANGUAGE_SETTING);
    return isLanguage(stored) ? stored : 'en';
  } catch {
    return 'en';
  }
}

function markRoot(language: string): void {
  document.documentElement.lang = language;
}

/**
 * Sets up the lookup with both catalogues and the stored language. Runs
 * synchronously, before the first render; calling it again re-reads the
 * stored language. An unknown stored value means English and stays stored.
 */
export function setupI18n(): typeof i18next {
  const language = storedLanguage();
  if (i18next.isInitialized) {
    void i18next.changeLanguage(language);
  } else {
    void i18next.use(initReactI18next).init({
      resources: { en: { translation: en }, es: { translation: es } },
      lng: language,
      fallbackLng: 'en',
      supportedLngs: ['en', 'es'],
      // Texts are always rendered as text nodes, so values go in unescaped.
      interpolation: { escapeValue: false },
      returnNull: false,
      initAsync: false,
    });
    i18next.on('languageChanged', (next) => markRoot(next));
  }
  markRoot(language);
  return i18next;
}

/** Switches every text at once and remembers the choice. */
export function setLanguage(language: Language): void {
  try {
    localStorage.setItem(LANGUAGE_SETTING, language);
  } catch {
    // Storage refused: the switch still applies for this session.
  }
  void i18next.changeLanguage(language);
  markRoot(language);
}

/** The language in use; English until one has been resolved. */
export function currentLanguage(): Language {
  const resolved = i18next.resolvedLanguage ?? i18next.language;
  return isLanguage(resolved) ? resolved : 'en';
}
