import { useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useClickOutside } from '../theme/use-click-outside';
import { isLanguage, LANGUAGE_NAMES, LANGUAGES, type Language } from './languages';
import { setLanguage } from './setup';

/** The globe button with its list of languages. */
export function LanguageSelector() {
  const { i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const wrapRef = useClickOutside<HTMLDivElement>(() => setOpen(false));
  const buttonRef = useRef<HTMLButtonElement>(null);
  const resolved = i18n.resolvedLanguage ?? i18n.language;
  const current: Language = isLanguage(resolved) ? resolved : 'en';

  const choose = (language: Language) => {
    setLanguage(language);
    setOpen(false);
    buttonRef.current?.focus();
  };

  const onOptionKey = (event: KeyboardEvent<HTMLLIElement>, language: Language) => {
    const options = Array.from(
      event.currentTarget.parentElement?.querySelectorAll<HTMLElement>('[role="option"]') ?? [],
    );
    const at = options.indexOf(event.currentTarget);
    switch (event.key) {
      case 'Enter':
      case ' ':
        event.preventDefault();
        choose(language);
        break;
      case 'ArrowDown':
        event.preventDefault();
        options[Math.min(at + 1, options.length - 1)]?.focus();
        break;
      case 'ArrowUp':
        event.preventDefault();
        options[Math.max(at - 1, 0)]?.focus();
        break;
      case 'Escape':
        // Close only the list, not a dialog around it.
        event.stopPropagation();
        setOpen(false);
        buttonRef.current?.focus();
        break;
    }
  };

  return (
    <div className="langsel-wrap" ref={wrapRef}>
      <button
        ref={buttonRef}
        type="button"
        className="langsel"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label="Language"
        onClick={() => setOpen((was) => !was)}
      >
        <span className="globe" aria-hidden="true">
          🌐
        </span>
        <b className="mono">{current.toUpperCase()}</b>
        <span className="car" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <ul className="dropdown" role="listbox" aria-label="Language">
          {LANGUAGES.map((language) => (
            <li
              key={language}
              role="option"
              aria-selected={language === current}
              tabIndex={0}
              className={`dd-item${language === current ? ' on' : ''}`}
              onClick={() => choose(language)}
              onKeyDown={(event) => onOptionKey(event, language)}
            >
              <span className="dd-code">{language.toUpperCase()}</span>
              <span>{LANGUAGE_NAMES[language]}</span>
              {language === current && <span className="dd-tick">✓</span>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
