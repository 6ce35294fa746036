import { describe, expect, it } from 'vitest';
import type { ImportLine, ImportReport } from '../../api';
import { importAmount, importableCount, importRows } from './import-report';

const line = (n: number, over: Partial<ImportLine> = {}): ImportLine => ({
  line: n,
  action: 'add',
  stock_id: null,
  catalog_item_id: 'c1',
  item_name: 'Gold',
  owner_type: 'org',
  quality: 500,
  scu: 2,
  ...over,
});

const report = (over: Partial<ImportReport>): ImportReport => ({
  dry_run: true,
  applied: false,
  lines: [],
  errors: [],
  ...over,
});

describe('importRows', () => {
  it('puts the errors first, by line then column, then the entries by line', () => {
    const rows = importRows(
      report({
        lines: [line(4), line(2, { action: 'merge', stock_id: 's9' })],
        errors: [
          { line: 5, column: 'scu', message: 'scu must be a number' },
          { line: 3, column: 'quality', message: 'quality must be a whole number' },
          { line: 5, column: 'item', message: 'item is not in the catalogue' },
          { line: 1, column: null, message: 'unknown column colour' },
        ],
      }),
    );
    expect(
      rows.map((r) => [r.kind, r.line, r.kind === 'error' ? r.column : r.entry.action]),
    ).toEqual([
      ['error', 1, ''],
      ['error', 3, 'quality'],
      ['error', 5, 'item'],
      ['error', 5, 'scu'],
      ['entry', 2, 'merge'],
      ['entry', 4, 'add'],
    ]);
  });
});

describe('importableCount', () => {
  it.each([
    [report({ lines: [line(2), line(3)] }), 2],
    [report({ lines: [line(2)], errors: [{ line: 3, column: 'x', message: 'bad' }] }), 0],
    [report({}), 0],
  ])('is %#: every line or none', (r, count) => {
    expect(importableCount(r)).toBe(count);
  });
});

describe('importAmount', () => {
  it.each([
    [{ scu: 2.5, cscu: 250, quantity: null }, '2.5 SCU'],
    [{ scu: null, cscu: '75', quantity: null }, '75 cSCU'],
    [{ scu: null, cscu: null, quantity: 3 }, '3 units'],
    [{ scu: null, cscu: null, quantity: null }, ''],
    [{ scu: 'x', cscu: null }, ''],
  ])('%j reads %j', (amounts, text) => {
    expect(importAmount(line(2, amounts), 'units')).toBe(text);
  });
});
