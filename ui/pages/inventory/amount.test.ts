import { describe, expect, it } from 'vitest';
import { decimalAmount, formatAmount, readDecimal, wholeAmount } from './amount';

describe('amount readers', () => {
  it.each([
    [12, 12, 12],
    ['12abc', 12, 12],
    ['abc', 0, 0],
    [null, 0, 0],
    [undefined, 0, 0],
    ['', 0, 0],
    ['2.7', 2, 2.7],
    ['-2.7', -2, -2.7],
    ['2,5', 2, 2.5],
    ['1,5,7', 1, 1.5],
    ['  +3.25e1 SCU', 32, 32.5],
    ['.5', 0, 0.5],
    ['7.', 7, 7],
    ['1e', 1, 1],
    ['-0.4', 0, -0.4],
  ])('%j reads as whole %d and decimal %d', (value, whole, decimal) => {
    expect(wholeAmount(value)).toBe(whole);
    expect(decimalAmount(value)).toBe(decimal);
  });

  it('reports an unreadable text as NaN to callers that must tell it apart from 0', () => {
    expect(readDecimal('x1')).toBeNaN();
    expect(readDecimal('0')).toBe(0);
  });
});

describe('formatAmount', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    ['', ''],
    ['abc', 'abc'],
    [12, '12'],
    [0, '0'],
    [-3, '-3'],
    ['12', '12'],
    [0.125, '0.13'],
    [-0.125, '-0.13'],
    [1.005, '1'],
    ['12.50', '12.5'],
    [2.999, '3'],
    [0.004, '0'],
    [-0.004, '0'],
    [0.1 + 0.2, '0.3'],
    [1.234 * 100, '123.4'],
    ['3,456', '3.46'],
    ['12abc', '12'],
    [1234567.891, '1234567.89'],
    [1.115, '1.11'],
    [2.675, '2.67'],
    [-8.345, '-8.35'],
    [4.355, '4.36'],
    [0.015, '0.01'],
    [999999.995, '999999.99'],
    [-0.003, '0'],
    [1e21, '1000000000000000000000'],
    [-1e21, '-1000000000000000000000'],
    ['2e22', '20000000000000000000000'],
    [-0, '0'],
  ])('%j is shown as %j', (value, text) => {
    expect(formatAmount(value)).toBe(text);
  });
});

describe('numbers that have no decimal text', () => {
  it.each([NaN, Infinity, -Infinity])('%d reads as nothing', (value) => {
    expect(readDecimal(value)).toBeNaN();
    expect(wholeAmount(value)).toBe(0);
    expect(formatAmount(value)).toBe(String(value));
  });
});
