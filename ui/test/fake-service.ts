import { vi } from 'vitest';

export interface SentRequest {
  method: string;
  path: string;
  body: string | undefined;
}

type Reply = { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>;
type Handler = (request: SentRequest) => Reply;

/**
 * A stand-in for the service behind fetch: handlers by "METHOD /path", every
 * request recorded with its exact body text. Unknown routes answer 404.
 */
export function fakeService(
  handlers: Record<string, Handler | { status: number; body?: unknown }>,
) {
  const sent: SentRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    const request: SentRequest = {
      method: init.method ?? 'GET',
      path: url.pathname + url.search,
      body: typeof init.body === 'string' ? init.body : undefined,
    };
    sent.push(request);
    const handler = handlers[`${request.method} ${request.path}`];
    const reply = await (typeof handler === 'function'
      ? handler(request)
      : (handler ?? { status: 404, body: { error: 'not found' } }));
    const text = reply.body === undefined ? '' : JSON.stringify(reply.body);
    return new Response(reply.status === 204 ? null : text, {
      status: reply.status,
      statusText: reply.status >= 400 ? 'Bad' : 'OK',
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    sent,
    handlers,
    /** Requests to one route, in order. */
    calls: (route: string) => sent.filter((r) => `${r.method} ${r.path}` === route),
  };
}
