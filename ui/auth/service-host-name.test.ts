import { describe, expect, it } from 'vitest';
import { serviceHostName } from './service-host-name';

describe('serviceHostName', () => {
  it.each([
    ['https://tallyhold.brask.app', 'tallyhold.brask.app'],
    ['http://127.0.0.1:8787', '127.0.0.1'],
    ['https://User:pw@Api.Example.com:8443', 'api.example.com'],
    ['http://[::1]:8787', '[::1]'],
    ['not an address', ''],
    ['', ''],
  ])('%s shows as "%s"', (base, host) => {
    expect(serviceHostName(base)).toBe(host);
  });
});
