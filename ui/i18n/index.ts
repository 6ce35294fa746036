export { setupI18n, setLanguage, currentLanguage } from './setup';
export { LANGUAGES, LANGUAGE_NAMES, isLanguage, type Language } from './languages';
export { LanguageSelector } from './language-selector';
export type { Catalogue } from './catalogue';
