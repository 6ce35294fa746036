import { useCallback, useEffect, useRef, useState } from 'react';

/** Typing pauses this long before a search is sent. */
export const SEARCH_DELAY_MS = 250;
/** Shorter trimmed texts empty the results and send nothing. */
export const MIN_SEARCH_CHARS = 2;

export interface SearchPicker<T> {
  text: string;
  results: readonly T[];
  picked: T | null;
  setText: (text: string) => void;
  pick: (item: T) => void;
  /** Drops the pick: back to the search with its text and last results. */
  change: () => void;
}

/**
 * The state of a search-and-pick field. Opening it, every change of the text
 * and every return from a pick start the search timer again; picking stops
 * it. A request already sent is not cancelled, but its answer is dropped
 * unless its text is still the one in the field, so a slow answer to an older
 * text never replaces the results of a newer one.
 */
export function useSearchPicker<T>(
  search: (text: string) => Promise<readonly T[]>,
): SearchPicker<T> {
  const [text, setTextState] = useState('');
  const [results, setResults] = useState<readonly T[]>([]);
  const [picked, setPicked] = useState<T | null>(null);
  const typed = useRef('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);
  const searchRef = useRef(search);

  useEffect(() => {
    searchRef.current = search;
  });

  const run = useCallback(() => {
    timer.current = undefined;
    const query = typed.current.trim();
    if ([...query].length < MIN_SEARCH_CHARS) {
      setResults([]);
      return;
    }
    const stillCurrent = () => alive.current && typed.current.trim() === query;
    searchRef.current(query).then(
      (found) => {
        if (stillCurrent()) setResults(found);
      },
      () => {
        if (stillCurrent()) setResults([]);
      },
    );
  }, []);

  const schedule = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = setTimeout(run, SEARCH_DELAY_MS);
  }, [run]);

  useEffect(() => {
    alive.current = true;
    schedule();
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
    };
  }, [schedule]);

  const setText = useCallback(
    (next: string) => {
      typed.current = next;
      setTextState(next);
      schedule();
    },
    [schedule],
  );

  const pick = useCallback((item: T) => {
    clearTimeout(timer.current);
    timer.current = undefined;
    setPicked(item);
  }, []);

  const change = useCallback(() => {
    setPicked(null);
    schedule();
  }, [schedule]);

  return { text, results, picked, setText, pick, change };
}
