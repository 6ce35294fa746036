// Timings for the browser benchmarks: from an input to the next painted frame.
import type { Page } from 'playwright-core';

export interface PaintTiming {
  /** From the input to the next painted frame. */
  total: number;
  /** The page's own update, done inside the input's event. */
  script: number;
}

/** Types `text` into the page's search field (as one change) and waits for the next painted frame. */
export function searchKeystroke(page: Page, text: string): Promise<PaintTiming> {
  return page.evaluate(async (value) => {
    const input = document.querySelector<HTMLInputElement>('input[type="search"]');
    if (!input) throw new Error('no search field');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
    const start = performance.now();
    setValue?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const script = performance.now() - start;
    // The frame holding the change has been painted once the next task runs after it.
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return { total: performance.now() - start, script };
  }, text);
}

/** The median of some figures. */
export const median = (values: readonly number[]) =>
  [...values].sort((a, b) => a - b)[values.length >> 1];
