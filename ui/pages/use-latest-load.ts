import { useCallback, useEffect, useRef } from 'react';

/**
 * Runs loads so that only the newest one applies its outcome: a reply that
 * arrives after a newer load started, or after the page left, is dropped.
 * `run` receives an `isCurrent` check to consult before every state change.
 */
export function useLatestLoad() {
  const generation = useRef(0);
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );
  return useCallback(<T>(load: (isCurrent: () => boolean) => Promise<T>) => {
    generation.current += 1;
    const mine = generation.current;
    return load(() => generation.current === mine);
  }, []);
}
