import { describe, expect, it } from 'vitest';
import type { StockRow } from '../../api';
import { csvCell, stockCsv, stockCsvFileName } from './stock-csv';

const row: StockRow = {
  id: '7',
  category: 'material',
  catalog_item_id: '12',
  item_name: 'Quantanium',
  quality: 620,
  scu: 12.5,
  cscu: 1250,
  quantity: null,
  location_name: 'Port Olisar',
  owner_type: 'user',
  owner_membership_id: '3',
  owner_email: 'ana@example.org',
  owner_name: 'Ana',
  updated_at: '2026-12-17T03:04:05Z',
};

describe('csvCell', () => {
  it.each([
    ['plain', 'plain'],
    ['', ''],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['cr\rhere', '"cr\rhere"'],
    ['=SUM(A1)', "'=SUM(A1)"],
    ['+1', "'+1"],
    ['-5', "'-5"],
    ['@cmd', "'@cmd"],
    ['\tx', "'\tx"],
    ['\rx', '"\'\rx"'],
    ["'quoted", "''quoted"],
    ['=1,2', '"\'=1,2"'],
    ['Dépôt Área', 'Dépôt Área'],
    ['a=b', 'a=b'],
  ])('%j is written as %j', (value, written) => {
    expect(csvCell(value)).toBe(written);
  });
});

describe('stockCsv', () => {
  it('writes a byte-order mark, the header and one CRLF line per row in order', () => {
    const clanRow: StockRow = {
      ...row,
      id: '8',
      owner_type: 'org',
      owner_membership_id: null,
      owner_email: null,
      owner_name: null,
      scu: null,
      cscu: null,
      quantity: 4,
      location_name: null,
      item_name: 'Hadanite, raw',
    };
    expect(stockCsv([row, clanRow])).toBe(
      '\uFEFF' +
        'id,item_id,item,category,owner_type,owner_membership_id,owner_email,owner_name,' +
        'quality,scu,cscu,units,location,updated_at\r\n' +
        '7,12,Quantanium,material,user,3,ana@example.org,Ana,620,12.5,1250,,Port Olisar,' +
        '2026-12-17T03:04:05Z\r\n' +
        '8,12,"Hadanite, raw",material,org,,,,620,,,4,,2026-12-17T03:04:05Z\r\n',
    );
  });

  it('defends every cell, names and places included', () => {
    const hostile = { ...row, owner_name: '=HYPERLINK("x")', location_name: '@home' };
    const line = stockCsv([hostile]).split('\r\n')[1];
    expect(line).toContain(`"'=HYPERLINK(""x"")"`);
    expect(line).toContain(",'@home,");
  });

  it('keeps numeric texts as they came', () => {
    const line = stockCsv([{ ...row, scu: '0.25', cscu: '25' }]).split('\r\n')[1];
    expect(line).toContain(',620,0.25,25,,');
  });

  it('is only the header for no rows', () => {
    expect(stockCsv([]).split('\r\n')).toHaveLength(2);
  });
});

describe('stockCsvFileName', () => {
  const day = new Date('2026-12-17T23:59:00Z');
  it.each([
    ['Red Dust', 'Red-Dust-stock-2026-12-17.csv'],
    ['  Ñandú  Corp. ', 'and-Corp-stock-2026-12-17.csv'],
    ['a/b\\c"d', 'a-b-c-d-stock-2026-12-17.csv'],
    ['..hidden..', 'hidden-stock-2026-12-17.csv'],
    ['ÆØÅ', 'clan-stock-2026-12-17.csv'],
    ['', 'clan-stock-2026-12-17.csv'],
    ['clan_1.v2', 'clan_1.v2-stock-2026-12-17.csv'],
  ])('%j gives %j', (clan, name) => {
    expect(stockCsvFileName(clan, day)).toBe(name);
  });

  it('takes the day in UTC', () => {
    expect(stockCsvFileName('x', new Date('2026-12-18T00:30:00+02:00'))).toBe(
      'x-stock-2026-12-17.csv',
    );
  });
});
