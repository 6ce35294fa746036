// The accessibility findings the check lets pass, each with the reason. They
// are the places where the specified look fixes a colour or a text that axe
// would have otherwise: the palettes and sizes of the four themes, and texts
// that are fixed in English. Nothing else belongs here.
import type { Page } from 'playwright-core';

export type Theme = 'neon' | 'vanguard' | 'atlas' | 'bunker';

export interface AxeFinding {
  rule: string;
  help: string;
  /** axe's selector for the element. */
  target: string;
  summary: string;
}

export interface AxeException {
  /** axe's rule id. */
  rule: string;
  /** Themes it holds in; all when absent. */
  themes?: readonly Theme[];
  /** Elements it covers (a CSS selector); any element when absent. */
  selector?: string;
  /** Covers only text drawn in this colour (a palette variable or a colour). */
  colour?: string;
  reason: string;
}

// The theme palettes are fixed by design; these are the colours that fall short of 4.5:1
// where the style sheet puts them.
export const AXE_EXCEPTIONS: readonly AxeException[] = [
  {
    rule: 'color-contrast',
    themes: ['atlas'],
    colour: 'var(--text-mute)',
    reason:
      'The atlas palette fixes --text-mute #6c7787 for captions, hints, table headers, counters and ' +
      'e-mails; on the light grounds of atlas (#eceff5, #fcfdff, #fafbff, #eef1f8) it gives 3.9 to 4.5:1',
  },
  {
    rule: 'color-contrast',
    themes: ['atlas'],
    colour: 'var(--amber)',
    reason:
      'The atlas palette fixes --amber #b06f00 for the amber badges ("Owner", "Treasury") and the salvage ' +
      'pill of the inventory; 3.3 to 4.0:1 on white and on its own 10 % tint',
  },
  {
    rule: 'color-contrast',
    themes: ['atlas'],
    colour: 'var(--green)',
    reason:
      'The atlas palette fixes --green #1c8f61 for the green badges ("Miner") and the gem pill ' +
      'of the inventory; 3.3 to 4.0:1 on white and on its own 10 % tint',
  },
  {
    rule: 'color-contrast',
    themes: ['atlas'],
    colour: 'var(--red)',
    reason:
      'The atlas palette fixes --red #cc3a43 for danger buttons ("Delete"); 4.3:1 on the atlas ground',
  },
  {
    rule: 'color-contrast',
    themes: ['atlas'],
    selector: '.btn:not(.btn-ghost), .btn:not(.btn-ghost) *',
    colour: '#06121a',
    reason:
      'The theme design fixes the primary button as text #06121a on the accent; the atlas accent #5350cf ' +
      'gives 3.1:1',
  },
  {
    rule: 'color-contrast',
    themes: ['bunker'],
    selector: '.dd-code, .dd-item',
    colour: 'var(--text-mute)',
    reason:
      'The theme design shows the language codes of the open language list (dd-code) in muted text; bunker ' +
      '--text-mute #848176 on --panel-2 gives 4.4:1',
  },
  {
    rule: 'label-content-name-mismatch',
    selector: '.langsel',
    reason:
      'The language button\'s accessible name is fixed as "Language" in both languages, while ' +
      'the button shows the language code ("EN", "ES")',
  },
];

/** The exception that covers `finding` in `theme`, if any. */
export async function excusedBy(
  page: Page,
  finding: AxeFinding,
  theme: Theme,
): Promise<AxeException | undefined> {
  for (const exception of AXE_EXCEPTIONS) {
    if (exception.rule !== finding.rule) continue;
    if (exception.themes && !exception.themes.includes(theme)) continue;
    const covered = await page.evaluate(
      ([target, selector, colour]) => {
        const element = document.querySelector(target);
        if (!element) return false;
        if (selector && !element.matches(selector)) return false;
        if (!colour) return true;
        // The colour as computed, to compare with the element's own.
        const probe = document.createElement('span');
        probe.style.color = colour;
        document.body.append(probe);
        const wanted = getComputedStyle(probe).color;
        probe.remove();
        return getComputedStyle(element).color === wanted;
      },
      [finding.target, exception.selector ?? '', exception.colour ?? ''] as const,
    );
    if (covered) return exception;
  }
  return undefined;
}
