import { useEffect, useRef, type RefObject } from 'react';

/**
 * Calls `onOutside` for every mouse-button press in the document whose target
 * lies outside the element the returned reference is attached to.
 */
export function useClickOutside<T extends HTMLElement = HTMLElement>(
  onOutside: (event: MouseEvent) => void,
): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  const handler = useRef(onOutside);

  useEffect(() => {
    handler.current = onOutside;
  });

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      const element = ref.current;
      if (!element) return;
      if (event.target instanceof Node && element.contains(event.target)) return;
      handler.current(event);
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, []);

  return ref;
}
