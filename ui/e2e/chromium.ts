// Debian's Chromium as every browser test starts it: headless, and without
// background traffic of its own, so a test sees only the requests its page makes.
import { chromium, type Browser, type BrowserContext } from 'playwright-core';

const CHROMIUM_PATH = '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: CHROMIUM_FLAGS });
}

/**
 * A browser with a profile of its own on disk, as a user's browser has: what
 * an install prompt needs (Chromium offers no install in an off-the-record
 * context, which is what every context of `launchChromium` is).
 */
export function launchProfileChromium(
  userDataDir: string,
  options: { baseURL: string },
): Promise<BrowserContext> {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_FLAGS,
    baseURL: options.baseURL,
    viewport: { width: 1280, height: 800 },
  });
}
