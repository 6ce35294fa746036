import { describe, expect, it } from 'vitest';
import { serviceBaseUrl } from './config';

describe('serviceBaseUrl', () => {
  it.each([
    ['a browser page at the clan’s address', false, 'https://clan.example', 'https://clan.example'],
    ['a page on another port', false, 'http://localhost:9000', 'http://localhost:9000'],
    ['the desktop host', true, 'tallyhold://app', 'https://built.example'],
    ['the desktop host even on an http page', true, 'http://127.0.0.1:1', 'https://built.example'],
    ['an opaque origin', false, 'null', 'https://built.example'],
    ['a file page', false, 'file://', 'https://built.example'],
    ['no page', false, undefined, 'https://built.example'],
  ])('%s', (_name, desktop, origin, expected) => {
    expect(serviceBaseUrl(desktop, origin, 'https://built.example')).toBe(expected);
  });

  it.each([
    [
      'the desktop host follows the chosen address',
      true,
      'tallyhold://app',
      'https://chosen.example',
    ],
    ['a browser page ignores it', false, 'https://clan.example', 'https://clan.example'],
    ['a page without an origin ignores it', false, undefined, 'https://built.example'],
  ])('%s', (_name, desktop, origin, expected) => {
    expect(serviceBaseUrl(desktop, origin, 'https://built.example', 'https://chosen.example')).toBe(
      expected,
    );
  });
});
