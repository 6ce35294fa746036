import { useLayoutEffect, useState, type RefObject } from 'react';

/** Tables up to this many rows are rendered whole; longer ones only around the view. */
export const WINDOW_THRESHOLD = 300;
const OVERSCAN = 40;
const DEFAULT_ROW_HEIGHT = 34;

export interface RowWindow {
  start: number;
  end: number;
}

/** How a table windows its rows: from how many rows on, and how many extra either side. */
export interface WindowOptions {
  threshold?: number;
  overscan?: number;
  /**
   * Render no rows but the kept one until the area has been measured (before
   * the first paint), rather than as many as a tall guess of it holds.
   */
  measureFirst?: boolean;
}

/**
 * The rows to render: those within the viewport plus a margin either side.
 * `scrolledPast` is how far the top of the row list lies above the top of the
 * viewport (negative while the list starts lower down).
 */
export function rowWindow(
  count: number,
  scrolledPast: number,
  viewportHeight: number,
  rowHeight: number,
  { threshold = WINDOW_THRESHOLD, overscan = OVERSCAN }: WindowOptions = {},
): RowWindow {
  if (count <= threshold) return { start: 0, end: count };
  const height = rowHeight > 0 ? rowHeight : DEFAULT_ROW_HEIGHT;
  const first = Math.floor(Math.max(0, scrolledPast) / height);
  const shown = Math.ceil(Math.max(viewportHeight, 0) / height);
  const start = Math.min(Math.max(0, first - overscan), Math.max(0, count - shown - overscan));
  return { start, end: Math.min(count, Math.max(first, start) + shown + overscan) };
}

/** A run of rendered rows [start, end), or a gap of rows stood in for by spacing. */
export type RowSegment = { start: number; end: number } | { gap: number };

/**
 * The window's rows plus row `keep` (the focused one) wherever it lies, with
 * gaps between, so the focus never leaves the page while the view scrolls.
 * `keep` of -1 keeps nothing extra.
 */
export function windowSegments(count: number, window: RowWindow, keep: number): RowSegment[] {
  const runs: { start: number; end: number }[] = [{ start: window.start, end: window.end }];
  if (keep >= 0 && keep < count && (keep < window.start || keep >= window.end)) {
    runs.push({ start: keep, end: keep + 1 });
    runs.sort((a, b) => a.start - b.start);
  }
  const segments: RowSegment[] = [];
  let at = 0;
  for (const run of runs) {
    if (run.start > at) segments.push({ gap: run.start - at });
    if (run.end > run.start) segments.push(run);
    at = Math.max(at, run.end);
  }
  if (count > at) segments.push({ gap: count - at });
  return segments;
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

/**
 * Follows the scrolling of whatever area holds `body` and says which rows of
 * a long table need to exist in the page; the others are stood in for by
 * spacing of the same height, so the table looks and scrolls the same.
 */
export function useRowWindow(
  body: RefObject<HTMLTableSectionElement | null>,
  count: number,
  options: WindowOptions = {},
) {
  const [view, setView] = useState({
    scrolledPast: 0,
    height: options.measureFirst ? 0 : 1200,
    rowHeight: DEFAULT_ROW_HEIGHT,
  });
  const long = count > (options.threshold ?? WINDOW_THRESHOLD);

  // Measured before the browser paints, so the first frame has the rows the view needs.
  useLayoutEffect(() => {
    const element = body.current;
    if (!long || !element) return;
    const scroller = scrollParent(element);
    const target: HTMLElement | Window = scroller ?? window;
    const update = () => {
      const top = scroller ? scroller.getBoundingClientRect().top : 0;
      const height = scroller ? scroller.clientHeight : window.innerHeight;
      const row = element.querySelector<HTMLElement>('tr.irow');
      setView({
        scrolledPast: top - element.getBoundingClientRect().top,
        height,
        // Fractional: rows of 34.4 px counted as 34 would drift by pages over a long list.
        rowHeight: row?.getBoundingClientRect().height || DEFAULT_ROW_HEIGHT,
      });
    };
    update();
    target.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      target.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [body, long]);

  const window_ = rowWindow(count, view.scrolledPast, view.height, view.rowHeight, options);
  return {
    ...window_,
    rowHeight: view.rowHeight,
    padTop: window_.start * view.rowHeight,
    padBottom: (count - window_.end) * view.rowHeight,
  };
}
