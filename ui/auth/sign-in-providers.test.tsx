import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../test/fake-service';
import { DEFAULT_PROVIDERS, offeredProviders, useSignInProviders } from './sign-in-providers';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('offeredProviders', () => {
  it.each([
    ['Google alone', ['google'], ['google']],
    ['both', ['google', 'discord'], ['google', 'discord']],
    [
      'both, Discord named first: Google stays on top',
      ['discord', 'google'],
      ['google', 'discord'],
    ],
    ['Discord alone', ['discord'], ['discord']],
    ['names it does not know, left out', ['discord', 'discord', 'facebook'], ['discord']],
    ['an empty list: no sign-in set up, today’s screen', [], ['google']],
    ['only unknown names', ['facebook'], ['google']],
    ['a text instead of a list', 'discord', ['google']],
    ['nothing', undefined, ['google']],
    ['names in another case', ['Discord', 'GOOGLE'], ['google']],
  ])('%s', (_name, reply, buttons) => {
    expect(offeredProviders(reply)).toEqual(buttons);
  });
});

describe('useSignInProviders', () => {
  it('asks the service once and follows its answer', async () => {
    const service = fakeService({
      'GET /api/v1/auth/providers': { status: 200, body: { providers: ['google', 'discord'] } },
    });
    const { result } = renderHook(() => useSignInProviders());
    expect(result.current).toEqual(DEFAULT_PROVIDERS);
    await waitFor(() => expect(result.current).toEqual(['google', 'discord']));
    expect(service.sent).toEqual([
      { method: 'GET', path: '/api/v1/auth/providers', body: undefined },
    ]);
  });

  it.each([
    ['a refusal', { status: 500, body: { error: 'internal error' } }],
    ['an unknown address (an older service)', { status: 404, body: { error: 'not found' } }],
    ['a reply of another shape', { status: 200, body: { providers: 'discord' } }],
  ])('keeps the Google button alone after %s', async (_name, reply) => {
    const service = fakeService({ 'GET /api/v1/auth/providers': reply });
    const { result } = renderHook(() => useSignInProviders());
    await waitFor(() => expect(service.sent).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(result.current).toEqual(['google']);
  });

  it('keeps the Google button alone when the service cannot be reached', async () => {
    const fetchMock = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    vi.stubGlobal('fetch', fetchMock);
    const { result } = renderHook(() => useSignInProviders());
    await waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(result.current).toEqual(['google']);
  });

  it('an answer that comes after the page was left changes nothing', async () => {
    let answer: (reply: { status: number; body: unknown }) => void = () => undefined;
    fakeService({
      'GET /api/v1/auth/providers': () => new Promise((done) => (answer = done)),
    });
    const { result, unmount } = renderHook(() => useSignInProviders());
    const shown = result.current;
    unmount();
    answer({ status: 200, body: { providers: ['google', 'discord'] } });
    await new Promise((r) => setTimeout(r, 0));
    expect(result.current).toBe(shown);
  });
});
