// The history list's query and the CSV import, whose refusals carry a report.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from './api-error';
import { importStockCsv, listStockHistory } from './endpoints';

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let sent: Sent[];
let reply: () => Response;

beforeEach(() => {
  sent = [];
  reply = () => new Response('{"history":[],"next":null}', { status: 200 });
  localStorage.setItem('th_token', 'tok');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({
        url,
        method: init.method ?? 'GET',
        headers: init.headers as Record<string, string>,
        body: init.body,
      });
      return reply();
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const report = {
  dry_run: true,
  applied: false,
  lines: [],
  errors: [{ line: 3, column: 'quality', message: 'quality must be a whole number' }],
  error: 'line 3: quality must be a whole number',
};

describe('listStockHistory', () => {
  it.each([
    [{}, '/api/v1/orgs/o1/stock/history'],
    [{ limit: 50 }, '/api/v1/orgs/o1/stock/history?limit=50'],
    [
      { before: 'c/2+=', item: 'i 1', member: 'm&2', location: 'Área 18' },
      '/api/v1/orgs/o1/stock/history?before=c%2F2%2B%3D&item=i+1&member=m%262&location=%C3%81rea+18',
    ],
    [{ item: '', location: undefined, member: 'm' }, '/api/v1/orgs/o1/stock/history?member=m'],
  ])('%j asks for %s', async (query, path) => {
    await expect(listStockHistory('o1', query)).resolves.toEqual({ history: [], next: null });
    expect(sent[0].url.endsWith(path)).toBe(true);
    expect(sent[0].method).toBe('GET');
  });

  it('fails on a refusal like any list', async () => {
    reply = () => new Response('{"error":"not a member"}', { status: 403 });
    await expect(listStockHistory('o1')).rejects.toEqual(new ApiError(403, 'not a member'));
  });
});

describe('importStockCsv', () => {
  it.each([
    [true, '/api/v1/orgs/o1/stock/import?dry_run=1'],
    [false, '/api/v1/orgs/o1/stock/import'],
  ])('posts the file as text/csv (dry run %s)', async (dryRun, path) => {
    reply = () => new Response(JSON.stringify({ ...report, errors: [] }), { status: 200 });
    const result = await importStockCsv('o1', 'item,quality\r\nGold,5\r\n', dryRun);
    expect(result.status).toBe(200);
    expect(sent[0].url.endsWith(path)).toBe(true);
    expect(sent[0].method).toBe('POST');
    expect(sent[0].body).toBe('item,quality\r\nGold,5\r\n');
    expect(sent[0].headers['content-type']).toBe('text/csv; charset=utf-8');
    expect(sent[0].headers.authorization).toBe('Bearer tok');
  });

  it.each([400, 422])('resolves with the report of a %i refusal', async (status) => {
    reply = () => new Response(JSON.stringify(report), { status });
    await expect(importStockCsv('o1', 'x', true)).resolves.toEqual({ status, body: report });
  });

  it.each([
    [403, '{"error":"you may not add stock"}', 'you may not add stock'],
    [422, '{"error":"something else"}', 'something else'],
    [413, 'too large', ''],
    [400, 'not json', ''],
  ])('fails on a %i without a report', async (status, body, message) => {
    reply = () => new Response(body, { status, statusText: '' });
    await expect(importStockCsv('o1', 'x', true)).rejects.toEqual(new ApiError(status, message));
  });
});
