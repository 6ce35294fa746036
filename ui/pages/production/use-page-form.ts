import { useCallback, useRef, useState } from 'react';

/**
 * Whether a page's form is open, as the id of the open one (null when
 * closed). Every opening starts a new form, so a form that was closed while
 * its request ran cannot close the one opened after it.
 */
export function usePageForm() {
  const [openForm, setOpenForm] = useState<number | null>(null);
  const opened = useRef(0);

  const toggle = useCallback(() => {
    opened.current += 1;
    const next = opened.current;
    setOpenForm((current) => (current === null ? next : null));
  }, []);

  /** Closes the form if it is still the one given. */
  const finish = useCallback((form: number) => {
    setOpenForm((current) => (current === form ? null : current));
  }, []);

  return { openForm, toggle, finish };
}
