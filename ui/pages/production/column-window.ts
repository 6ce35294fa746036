import { useLayoutEffect, useState, type RefObject } from 'react';
import { rowWindow, type RowWindow, type WindowOptions } from '../row-window';

/**
 * How far the columns starting at `start` have passed the left edge of the
 * part of a `clientWidth` wide area that a pinned column of width `cover` at
 * its left leaves in view, and how wide that part is.
 */
export function columnView(
  scrollLeft: number,
  clientWidth: number,
  start: number,
  cover: number,
): { scrolledPast: number; viewport: number } {
  return { scrolledPast: scrollLeft + cover - start, viewport: Math.max(0, clientWidth - cover) };
}

/**
 * Which of `count` equal columns, `width` pixels each, lie near the view of
 * the scrolling `area`, the way rows are windowed. The columns start right
 * after the header cell that `lead` selects (the last column before them);
 * the header cell that `pinned` selects stays at the area's left edge and
 * hides the columns that pass under it.
 */
export function useColumnWindow(
  area: RefObject<HTMLElement | null>,
  lead: string,
  pinned: string,
  count: number,
  width: number,
  options: WindowOptions,
): RowWindow {
  const [view, setView] = useState({
    scrolledPast: 0,
    viewport: options.measureFirst ? 0 : 1600,
  });
  const long = count > (options.threshold ?? 0);

  // Measured before the browser paints, so the first frame has the columns the view needs.
  useLayoutEffect(() => {
    const element = area.current;
    if (!long || !element) return;
    const update = () => {
      const before = element.querySelector<HTMLElement>(lead);
      const start = before ? before.offsetLeft + before.offsetWidth : 0;
      const cover = element.querySelector<HTMLElement>(pinned)?.offsetWidth ?? 0;
      const next = columnView(element.scrollLeft, element.clientWidth, start, cover);
      // Vertical scrolling comes through here too; it changes nothing sideways.
      setView((current) =>
        current.scrolledPast === next.scrolledPast && current.viewport === next.viewport
          ? current
          : next,
      );
    };
    update();
    element.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      element.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [area, lead, pinned, long]);

  return rowWindow(count, view.scrolledPast, view.viewport, width, options);
}
