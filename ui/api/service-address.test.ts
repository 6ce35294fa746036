import { afterEach, describe, expect, it } from 'vitest';
import {
  SERVICE_ADDRESS_SETTING,
  parseServiceAddress,
  storeServiceAddress,
  storedServiceAddress,
} from './service-address';

describe('parseServiceAddress', () => {
  it.each([
    ['an https origin', 'https://tally.clan.example', 'https://tally.clan.example'],
    ['a bare host name means https', 'tally.clan.example', 'https://tally.clan.example'],
    ['surrounding blanks', '  https://tally.clan.example/  ', 'https://tally.clan.example'],
    ['a port', 'https://tally.clan.example:8443', 'https://tally.clan.example:8443'],
    ['the default port drops', 'https://tally.clan.example:443/', 'https://tally.clan.example'],
    ['upper case', 'HTTPS://Tally.Clan.Example', 'https://tally.clan.example'],
    ['http on 127.0.0.1', 'http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
    ['http on another loopback address', 'http://127.3.2.1:9000/', 'http://127.3.2.1:9000'],
    ['http on localhost', 'http://localhost:8787', 'http://localhost:8787'],
    ['http on ::1', 'http://[::1]:8787', 'http://[::1]:8787'],
  ])('keeps %s', (_name, input, origin) => {
    expect(parseServiceAddress(input)).toEqual({ ok: true, origin });
  });

  it.each([
    ['nothing', '', 'invalid'],
    ['blanks only', '   ', 'invalid'],
    ['a space inside', 'https://tally clan.example', 'invalid'],
    ['a path', 'https://tally.clan.example/app', 'invalid'],
    ['an API path', 'https://tally.clan.example/api/v1', 'invalid'],
    ['a query', 'https://tally.clan.example/?x=1', 'invalid'],
    ['an empty query', 'https://tally.clan.example/?', 'invalid'],
    ['a fragment', 'https://tally.clan.example#top', 'invalid'],
    ['a user name', 'https://me@tally.clan.example', 'invalid'],
    ['a user and password', 'https://me:secret@tally.clan.example', 'invalid'],
    ['another scheme', 'ftp://tally.clan.example', 'invalid'],
    ['a script address', 'javascript:alert(1)', 'invalid'],
    ['the host’s own scheme', 'tallyhold://app', 'invalid'],
    ['not an address', 'https://', 'invalid'],
    ['plain http to another computer', 'http://tally.clan.example', 'insecure'],
    ['plain http on the local network', 'http://192.168.1.20:8787', 'insecure'],
    ['a name that only starts like loopback', 'http://127.0.0.1.evil.example', 'insecure'],
    ['a name that only starts like localhost', 'http://localhost.evil.example', 'insecure'],
  ])('refuses %s', (_name, input, problem) => {
    expect(parseServiceAddress(input)).toEqual({ ok: false, problem });
  });

  it('trusts the build’s own address on plain http, and nothing else', () => {
    const builtIn = 'http://tally.lan';
    expect(parseServiceAddress('HTTP://tally.lan/', builtIn)).toEqual({
      ok: true,
      origin: builtIn,
    });
    expect(parseServiceAddress('http://tally.lan:8080', builtIn)).toEqual({
      ok: false,
      problem: 'insecure',
    });
  });
});

describe('stored service address', () => {
  afterEach(() => localStorage.clear());

  it('round-trips, forgets on null and ignores a stored value that is not an address', () => {
    expect(storedServiceAddress()).toBeNull();
    storeServiceAddress('https://tally.clan.example');
    expect(localStorage.getItem(SERVICE_ADDRESS_SETTING)).toBe('https://tally.clan.example');
    expect(storedServiceAddress()).toBe('https://tally.clan.example');
    storeServiceAddress(null);
    expect(localStorage.getItem(SERVICE_ADDRESS_SETTING)).toBeNull();
    for (const bad of ['http://evil.example', 'https://x.example/path', 'nonsense value']) {
      localStorage.setItem(SERVICE_ADDRESS_SETTING, bad);
      expect(storedServiceAddress()).toBeNull();
    }
  });
});
