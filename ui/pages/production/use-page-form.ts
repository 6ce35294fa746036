import { useCallback, useId, useRef, useState } from 'react';

/**
 * Whether a page's form is open, as the id of the open one (null when
 * closed). Every opening starts a new form, so a form that was closed while
 * its request ran cannot close the one opened after it.
 */
export function usePageForm() {
  const [openForm, setOpenForm] = useState<number | null>(null);
  const current = useRef<number | null>(null);
  const opened = useRef(0);
  const toggleButton = useRef<HTMLButtonElement>(null);
  const elementId = useId();

  const show = (form: number | null) => {
    current.current = form;
    setOpenForm(form);
  };

  const toggle = useCallback(() => {
    if (current.current !== null) {
      show(null);
      return;
    }
    opened.current += 1;
    show(opened.current);
  }, []);

  /**
   * Closes the form if it is still the one given. The focus, if it was in
   * the form that goes away, moves to the header button that opens it again.
   */
  const finish = useCallback(
    (form: number) => {
      if (current.current !== form) return;
      const focused = document.activeElement;
      const inForm = focused === document.body || !!focused?.closest(`[id="${elementId}"]`);
      show(null);
      if (inForm) toggleButton.current?.focus();
    },
    [elementId],
  );

  return { openForm, elementId, toggle, finish, toggleButton };
}

export type PageForm = ReturnType<typeof usePageForm>;
