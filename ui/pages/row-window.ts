import { useEffect, useState, type RefObject } from 'react';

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

/** A run of rendered rows, or a gap of rows stood in for by empty space. */
export type RowSpan = { start: number; end: number } | { gap: number };

/**
 * The table body in order: gaps and runs of rendered rows. Row `keep` (the
 * one holding the focus, say) is rendered even when it lies outside the
 * window, so scrolling away does not take the focus out of the page.
 */
export function rowSpans(count: number, { start, end }: RowWindow, keep?: number): RowSpan[] {
  const runs: RowWindow[] = [{ start, end }];
  if (keep !== undefined && keep >= 0 && keep < count && (keep < start || keep >= end)) {
    runs.push({ start: keep, end: keep + 1 });
    runs.sort((a, b) => a.start - b.start);
  }
  const spans: RowSpan[] = [];
  let next = 0;
  for (const run of runs) {
    if (run.end <= run.start) continue;
    if (run.start > next) spans.push({ gap: run.start - next });
    spans.push(run);
    next = run.end;
  }
  if (count > next) spans.push({ gap: count - next });
  return spans;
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
    height: 1200,
    rowHeight: DEFAULT_ROW_HEIGHT,
  });
  const long = count > (options.threshold ?? WINDOW_THRESHOLD);

  useEffect(() => {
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
