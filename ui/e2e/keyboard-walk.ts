// Helpers for tests that work a page with the keyboard alone.
import type { Page } from 'playwright-core';

/** The visible text of the focused element (buttons read as their theme shows them). */
export const focusedText = (page: Page) =>
  page.evaluate(() => (document.activeElement as HTMLElement | null)?.innerText ?? '');

/** The label of the focused field. */
export const focusedName = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLInputElement | null;
    return el?.labels?.[0]?.textContent ?? '';
  });

/** Puts the focus on the page title, so the next Tab starts at the top of the content. */
export async function focusPageTitle(page: Page): Promise<void> {
  await page.locator('.page-h h1').evaluate((h) => {
    h.setAttribute('tabindex', '-1');
    h.focus();
  });
}
