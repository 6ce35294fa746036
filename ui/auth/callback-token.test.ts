import { describe, expect, it } from 'vitest';
import { tokenFromAddress } from './callback-token';

describe('tokenFromAddress', () => {
  it.each([
    ['the query', '?token=abc', '', 'abc'],
    ['the fragment when the query has none', '', '#token=frag', 'frag'],
    ['the fragment beside other query parameters', '?state=1', '#a=1&token=frag', 'frag'],
    ['the query before the fragment', '?token=q', '#token=f', 'q'],
    ['percent escapes and "+" decoded', '?token=a%2Bb+c%3D', '', 'a+b c='],
    ['the fragment form-decoded too', '', '#token=x%20y+z', 'x y z'],
    ['a malformed escape kept as it is', '?token=a%zz', '', 'a%zz'],
  ])('takes the token from %s', (_name, search, hash, token) => {
    expect(tokenFromAddress(search, hash)).toBe(token);
  });

  it.each([
    ['an empty query value, even with a fragment token', '?token=', '#token=f'],
    ['a bare query parameter, even with a fragment token', '?token', '#token=f'],
    ['neither place', '?code=1', '#x=2'],
    ['nothing at all', '', ''],
    ['an empty fragment value', '', '#token='],
  ])('finds none with %s', (_name, search, hash) => {
    expect(tokenFromAddress(search, hash)).toBeNull();
  });
});
