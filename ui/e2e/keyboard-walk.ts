// Helpers for tests that work a page with the keyboard alone.
import { expect } from 'vitest';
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

/**
 * From the top of the content, Tab to the header button, open the page's
 * form with Enter and check that its search field took the focus.
 */
export async function openFormByKeyboard(page: Page, toggle: string, field: string) {
  await focusPageTitle(page);
  await page.keyboard.press('Tab');
  expect(await focusedText(page)).toBe(toggle);
  await page.keyboard.press('Enter');
  expect(await focusedName(page)).toBe(field);
}

/** Types a search, goes down to the given result with the arrow keys and picks it. */
export async function pickByKeyboard(page: Page, typed: string, position: number, name: RegExp) {
  await page.keyboard.type(typed);
  await page.locator('.cat-result').nth(position).waitFor();
  for (let i = 0; i <= position; i++) await page.keyboard.press('ArrowDown');
  expect(await focusedText(page)).toMatch(name);
  await page.keyboard.press('Enter');
  expect(await focusedText(page)).toMatch(/^change$/i);
}
