import { useEffect, useId, useRef, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { SearchPicker as PickerState } from './use-search-picker';

export interface SearchPickerProps<T> {
  picker: PickerState<T>;
  label: string;
  placeholder: string;
  itemKey: (item: T) => string;
  itemName: (item: T) => string;
  /** The tag beside each result. */
  resultTag: (item: T) => string;
  /** The tag beside the picked item. */
  pickedTag: (item: T) => string;
}

/** Moves the focus through the result buttons with the arrow keys, Home and End. */
function moveThroughResults(event: KeyboardEvent<HTMLElement>, list: HTMLElement | null) {
  const buttons = Array.from(list?.querySelectorAll<HTMLButtonElement>('.cat-result') ?? []);
  if (buttons.length === 0) return;
  const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
  let next: number | null = null;
  if (event.key === 'ArrowDown') next = Math.min(at + 1, buttons.length - 1);
  else if (event.key === 'ArrowUp') next = at - 1;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = buttons.length - 1;
  if (next === null || (at === -1 && event.key !== 'ArrowDown')) return;
  event.preventDefault();
  if (next < 0) list?.parentElement?.querySelector<HTMLInputElement>('input')?.focus();
  else buttons[next].focus();
}

/**
 * A search field with its scrolling result list; once an item is picked, its
 * name, a tag and a button to change it. The field takes the focus when it
 * appears; the arrow keys lead from it into the results and back.
 */
export function SearchPicker<T>(props: SearchPickerProps<T>) {
  const { picker, label, placeholder, itemKey, itemName, resultTag, pickedTag } = props;
  const { t } = useTranslation();
  const id = useId();
  const list = useRef<HTMLDivElement>(null);
  const changeButton = useRef<HTMLButtonElement>(null);
  const { picked } = picker;

  // After a pick the results are gone; keep the keyboard user in the form.
  useEffect(() => {
    if (picked !== null) changeButton.current?.focus();
  }, [picked]);

  if (picked !== null) {
    return (
      <div className="form-row">
        <span className="lbl" id={`${id}-label`}>
          {label}
        </span>
        <div className="picked" role="group" aria-labelledby={`${id}-label`}>
          <strong>{itemName(picked)}</strong>
          <span className="tag">{pickedTag(picked)}</span>
          <button
            ref={changeButton}
            type="button"
            className="btn btn-ghost btn-sm"
            onClick={picker.change}
          >
            {t('inventory.change')}
          </button>
        </div>
      </div>
    );
  }

  return (
    <div className="form-row">
      <label htmlFor={`${id}-text`}>{label}</label>
      <input
        id={`${id}-text`}
        type="text"
        autoFocus
        autoComplete="off"
        placeholder={placeholder}
        aria-controls={picker.results.length > 0 ? `${id}-results` : undefined}
        value={picker.text}
        onChange={(e) => picker.setText(e.target.value)}
        onKeyDown={(e) => moveThroughResults(e, list.current)}
      />
      {picker.results.length > 0 && (
        <div
          ref={list}
          id={`${id}-results`}
          className="cat-results"
          role="group"
          aria-label={label}
          onKeyDown={(e) => moveThroughResults(e, list.current)}
        >
          {picker.results.map((item) => (
            <button
              key={itemKey(item)}
              type="button"
              className="cat-result"
              onClick={() => picker.pick(item)}
            >
              <span>{itemName(item)}</span>
              {/* Invisible in the row, but it keeps name and tag apart when read out. */}{' '}
              <span className="tag">{resultTag(item)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
