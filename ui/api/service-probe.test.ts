import { describe, expect, it, vi } from 'vitest';
import { probeService } from './service-probe';

const reply = (status: number, body: string) => async () => new Response(body, { status });

describe('probeService', () => {
  it.each([
    ['the providers reply', reply(200, '{"providers":["google"]}'), 'ok'],
    ['a service offering no sign-in yet', reply(200, '{"providers":[]}'), 'ok'],
    ['a missing page', reply(404, '{"error":"not found"}'), 'not-a-service'],
    ['a server error', reply(500, '{"providers":["google"]}'), 'not-a-service'],
    ['a web page', reply(200, '<!doctype html><title>Welcome</title>'), 'not-a-service'],
    ['other JSON', reply(200, '{"status":"ok"}'), 'not-a-service'],
    ['a list', reply(200, '["google"]'), 'not-a-service'],
    ['providers that are not names', reply(200, '{"providers":[1]}'), 'not-a-service'],
    [
      'a redirect elsewhere',
      async () => Response.redirect('https://elsewhere.example/', 302),
      'not-a-service',
    ],
    [
      'no connection',
      async () => {
        throw new TypeError('Failed to fetch');
      },
      'unreachable',
    ],
  ])('%s', async (_name, fetchImpl, expected) => {
    expect(await probeService('https://tally.clan.example', fetchImpl as typeof fetch)).toBe(
      expected,
    );
  });

  it('asks the providers address without credentials and gives up on a silent address', async () => {
    const fetchImpl = vi.fn(
      (_input: RequestInfo | URL, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          init?.signal?.addEventListener('abort', () => reject(new DOMException('', 'AbortError')));
        }),
    );
    expect(await probeService('https://silent.example', fetchImpl as typeof fetch, 20)).toBe(
      'unreachable',
    );
    const [url, init] = fetchImpl.mock.calls[0];
    expect(url).toBe('https://silent.example/api/v1/auth/providers');
    expect(init).toMatchObject({ credentials: 'omit', redirect: 'manual' });
  });
});
