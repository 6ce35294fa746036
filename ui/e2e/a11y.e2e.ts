// The accessibility check: axe-core over every screen (a11y-screens.ts) in
// every theme, in Chromium. A serious or critical violation fails unless
// a11y-exceptions.ts lists it with its reason.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { AXE_EXCEPTIONS, excusedBy, type AxeFinding } from './a11y-exceptions';
import { SCREENS } from './a11y-screens';
import { newPage, startService, stopService, storeToken } from './harness';
import { seedSampleClan, seedSampleProduction, type SampleClan } from './sample-clan';

const THEMES = ['neon', 'vanguard', 'atlas', 'bunker'] as const;
const AXE_SOURCE = readFileSync(
  createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
  'utf8',
);
// WCAG 2.2 A and AA, and axe's best practices.
const RULE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

let clan: SampleClan;
let signedIn: Page;
let signedOut: Page;
const excused = new Set<string>();

beforeAll(async () => {
  await startService();
  clan = await seedSampleClan();
  await seedSampleProduction(clan);
  signedIn = await newPage();
  await storeToken(signedIn, clan.owner.token);
  signedOut = await newPage();
  await signedOut.goto('/login');
});
afterAll(async () => {
  await signedIn?.context().close();
  await signedOut?.context().close();
  await stopService();
});

/** Serious and critical findings on the page as it is now, one per rule and element. */
async function axeFindings(page: Page): Promise<AxeFinding[]> {
  // Evaluated through the debugging protocol, so no page policy stands in the way.
  await page.evaluate(`${AXE_SOURCE};0`);
  return page.evaluate(async (tags) => {
    type Result = {
      id: string;
      impact: string | null;
      help: string;
      nodes: { target: string[]; failureSummary?: string }[];
    };
    const axe = (
      window as unknown as { axe: { run: (o: object) => Promise<{ violations: Result[] }> } }
    ).axe;
    const { violations } = await axe.run({
      runOnly: { type: 'tag', values: tags },
      resultTypes: ['violations'],
    });
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) =>
        v.nodes.map((node) => ({
          rule: v.id,
          help: v.help,
          target: node.target.join(' '),
          summary: node.failureSummary ?? '',
        })),
      );
  }, RULE_TAGS);
}

describe('every screen in every theme', () => {
  beforeAll(async () => {
    for (const page of [signedIn, signedOut]) {
      await page.evaluate(() => localStorage.setItem('th_lang', 'en'));
    }
  });

  // One load a screen; the themes are switched in place, as the theme pickers
  // do (every look hangs on the root's data-theme).
  it.each(SCREENS.map((screen) => [screen.name, screen] as const))('%s', async (_, screen) => {
    const page = screen.signedOut ? signedOut : signedIn;
    await page.evaluate(() => localStorage.setItem('th_theme', 'neon'));
    await page.goto(screen.path(clan));
    await screen.ready(page, clan);
    await page.evaluate(() => document.fonts.ready);
    const unexcused: string[] = [];
    for (const theme of THEMES) {
      await page.evaluate((t) => {
        document.documentElement.dataset.theme = t;
      }, theme);
      await page.waitForFunction(() =>
        document.getAnimations().every((animation) => animation.playState !== 'running'),
      );
      for (const finding of await axeFindings(page)) {
        const exception = await excusedBy(page, finding, theme);
        if (exception) excused.add(exception.reason);
        else
          unexcused.push(
            `${theme}: ${finding.rule} on ${finding.target}: ${finding.help}\n${finding.summary}`,
          );
      }
    }
    expect(unexcused).toEqual([]);
  });
});

describe('the exception list', () => {
  it('holds only exceptions that some screen needed', () => {
    const unused = AXE_EXCEPTIONS.filter((e) => !excused.has(e.reason)).map((e) => e.reason);
    expect(unused).toEqual([]);
  });
});
