import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiRequest, type ApiRequestOptions } from './request';
import { ApiError, failureText, isApiError } from './api-error';
import { isNoReply } from './no-reply';

const BASE = 'http://service.test';

interface Sent {
  url: string;
  init: RequestInit & { headers: Record<string, string> };
}

let sent: Sent[];
let answer: () => Response | Promise<Response>;

beforeEach(() => {
  sent = [];
  answer = () => new Response('{}', { status: 200 });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: Sent['init']) => {
      sent.push({ url, init });
      return answer();
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function lowerHeaders(headers: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
}

describe('apiRequest: what it sends', () => {
  const cases: {
    name: string;
    token?: string;
    path: string;
    options?: ApiRequestOptions;
    url: string;
    method?: string;
    headers: Record<string, string>;
  }[] = [
    {
      name: 'a GET without a token carries no headers at all',
      path: '/api/v1/roles',
      url: `${BASE}/api/v1/roles`,
      headers: {},
    },
    {
      name: 'an empty stored token counts as signed out (no empty bearer)',
      token: '',
      path: '/api/v1/me',
      url: `${BASE}/api/v1/me`,
      headers: {},
    },
    {
      name: 'a stored token becomes the bearer header',
      token: 'tok-123',
      path: '/api/v1/me',
      url: `${BASE}/api/v1/me`,
      headers: { authorization: 'Bearer tok-123' },
    },
    {
      name: 'a query string is appended unchanged',
      path: '/api/v1/catalog?q=caf%C3%A9%20cr%C3%A8me',
      url: `${BASE}/api/v1/catalog?q=caf%C3%A9%20cr%C3%A8me`,
      headers: {},
    },
    {
      name: 'a POST without a body carries no content type',
      token: 't',
      path: '/api/v1/orgs/o1/members/m1/approve',
      options: { method: 'POST' },
      url: `${BASE}/api/v1/orgs/o1/members/m1/approve`,
      method: 'POST',
      headers: { authorization: 'Bearer t' },
    },
    ...(['POST', 'PUT', 'PATCH'] as const).map((method) => ({
      name: `a ${method} with a JSON body carries the JSON content type`,
      path: '/api/v1/orgs',
      options: { method, body: '{"name":"x"}' },
      url: `${BASE}/api/v1/orgs`,
      method,
      headers: { 'content-type': 'application/json' },
    })),
    {
      name: 'an empty body adds no content type',
      path: '/api/v1/orgs',
      options: { method: 'POST', body: '' },
      url: `${BASE}/api/v1/orgs`,
      method: 'POST',
      headers: {},
    },
    {
      name: "the caller's content type (any case) is kept and not doubled",
      path: '/x',
      options: { method: 'POST', body: 'a', headers: { 'Content-Type': 'text/plain' } },
      url: `${BASE}/x`,
      method: 'POST',
      headers: { 'content-type': 'text/plain' },
    },
    {
      name: "the token replaces the caller's authorization header",
      token: 'mine',
      path: '/x',
      options: { headers: { Authorization: 'Bearer theirs', 'X-Extra': '1' } },
      url: `${BASE}/x`,
      headers: { authorization: 'Bearer mine', 'x-extra': '1' },
    },
    {
      name: "without a token the caller's authorization header stays",
      path: '/x',
      options: { headers: { authorization: 'Basic abc' } },
      url: `${BASE}/x`,
      headers: { authorization: 'Basic abc' },
    },
  ];

  it.each(cases)('$name', async ({ token, path, options, url, method, headers }) => {
    if (token !== undefined) localStorage.setItem('th_token', token);
    await apiRequest(path, options);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe(url);
    expect(sent[0].init.method ?? 'GET').toBe(method ?? 'GET');
    expect(lowerHeaders(sent[0].init.headers)).toEqual(headers);
    expect(Object.keys(sent[0].init.headers)).toHaveLength(Object.keys(headers).length);
  });

  it('passes the method, the body and other options through', async () => {
    await apiRequest('/x', { method: 'PATCH', body: '{"a":1}', cache: 'no-store' });
    expect(sent[0].init).toMatchObject({ method: 'PATCH', body: '{"a":1}', cache: 'no-store' });
  });

  it('reads the token at every call, so a sign-in or sign-out applies to the next request', async () => {
    await apiRequest('/a');
    localStorage.setItem('th_token', 'new');
    await apiRequest('/b');
    localStorage.removeItem('th_token');
    await apiRequest('/c');
    expect(sent.map((s) => s.init.headers.authorization)).toEqual([
      undefined,
      'Bearer new',
      undefined,
    ]);
  });
});

describe('apiRequest: what it returns', () => {
  it.each([
    { status: 200, body: '{"roles":[{"key":"minero","label":"Miner"}]}' },
    { status: 201, body: '{"id":"o1","join_code":"ABCD2345"}' },
    { status: 200, body: '[1,2]' },
    { status: 299, body: 'null' },
  ])('a $status with JSON gives the parsed body', async ({ status, body }) => {
    answer = () => new Response(body, { status });
    await expect(apiRequest('/x')).resolves.toEqual(JSON.parse(body));
  });

  it('a 204 gives nothing and the body is not read', async () => {
    const reply = new Response(null, { status: 204 });
    const read = vi.spyOn(reply, 'text');
    const readJson = vi.spyOn(reply, 'json');
    answer = () => reply;
    await expect(apiRequest('/x', { method: 'POST' })).resolves.toBeUndefined();
    expect(read).not.toHaveBeenCalled();
    expect(readJson).not.toHaveBeenCalled();
  });

  it.each([
    { status: 200, body: '' },
    { status: 201, body: '' },
    { status: 200, body: '<html>maintenance</html>' },
  ])('a $status with body "$body" fails, and not with an ApiError', async ({ status, body }) => {
    answer = () => new Response(body, { status });
    const failure = await apiRequest('/x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SyntaxError);
    expect(isApiError(failure)).toBe(false);
    expect(failureText(failure)).toBe('error');
  });
});

describe('apiRequest: failures that reached the service', () => {
  const cases = [
    {
      name: 'the JSON error member is the message',
      status: 404,
      statusText: 'Not Found',
      body: '{"error":"clan not found"}',
      message: 'clan not found',
    },
    {
      name: 'an HTML body gives the reason phrase',
      status: 502,
      statusText: 'Bad Gateway',
      body: '<html><body>upstream down</body></html>',
      message: 'Bad Gateway',
    },
    {
      name: 'a JSON body without an error member gives the reason phrase',
      status: 400,
      statusText: 'Bad Request',
      body: '{"detail":"x"}',
      message: 'Bad Request',
    },
    {
      name: 'an error member that is null gives the reason phrase',
      status: 409,
      statusText: 'Conflict',
      body: '{"error":null}',
      message: 'Conflict',
    },
    {
      name: 'an empty error member is present and gives an empty message',
      status: 403,
      statusText: 'Forbidden',
      body: '{"error":""}',
      message: '',
    },
    {
      name: 'a JSON array body gives the reason phrase',
      status: 500,
      statusText: 'Internal Server Error',
      body: '["error"]',
      message: 'Internal Server Error',
    },
    {
      name: 'an empty body gives the reason phrase',
      status: 401,
      statusText: 'Unauthorized',
      body: '',
      message: 'Unauthorized',
    },
    {
      name: 'no reason phrase and no body give an empty message',
      status: 503,
      statusText: '',
      body: '',
      message: '',
    },
    {
      name: 'a redirect status that is the final answer is a failure too',
      status: 304,
      statusText: 'Not Modified',
      body: null,
      message: 'Not Modified',
    },
  ];

  it.each(cases)('$status: $name', async ({ status, statusText, body, message }) => {
    answer = () => new Response(body, { status, statusText });
    const failure = await apiRequest('/x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).toMatchObject({ name: 'ApiError', status, message });
    expect(failureText(failure)).toBe(message);
  });

  it('tries once: no retry after a failure', async () => {
    answer = () => new Response('{"error":"boom"}', { status: 500 });
    await expect(apiRequest('/x')).rejects.toThrow('boom');
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('a 401 leaves the stored token alone', async () => {
    localStorage.setItem('th_token', 'old');
    answer = () => new Response('{"error":"unknown token"}', { status: 401 });
    await expect(apiRequest('/api/v1/me')).rejects.toMatchObject({ status: 401 });
    expect(localStorage.getItem('th_token')).toBe('old');
  });
});

describe('apiRequest: failures below HTTP', () => {
  it('a network failure reaches the caller unchanged and is not an ApiError', async () => {
    const offline = new TypeError('Failed to fetch');
    answer = () => Promise.reject(offline);
    const failure = await apiRequest('/x').catch((e: unknown) => e);
    expect(failure).toBe(offline);
    expect(isApiError(failure)).toBe(false);
    expect(failureText(failure)).toBe('error');
    expect(isNoReply(failure)).toBe(true);
  });

  it.each([
    ['an HTTP error status', () => new Response('{"error":"boom"}', { status: 500 })],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 })],
    [
      'an aborted request',
      () => Promise.reject(new DOMException('The operation was aborted.', 'AbortError')),
    ],
  ])('%s is no "no reply"', async (_name, reply) => {
    answer = reply;
    const failure = await apiRequest('/x').catch((e: unknown) => e);
    expect(failure).toBeTruthy();
    expect(isNoReply(failure)).toBe(false);
  });
});
