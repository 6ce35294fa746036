import { describe, expect, it } from 'vitest';
import { cellTooltip, isQualityChipText } from './inventory-columns';
import { DEFAULT_FILTERS, filterRows, type InventoryFilters } from './inventory-filters';
import {
  buildInventoryTree,
  distinctSummary,
  filterInventory,
  indexInventory,
  sumAmounts,
  visibleNodes,
  type InventoryNode,
} from './inventory-tree';
import { qualityChipStyle } from './quality-chip';
import { generatedStock } from '../../test/generated-stock';
import { stockRow } from '../../test/stock-rows';

const collator = new Intl.Collator('en');
const CLAN = 'Red Fleet';
const build = (rows: Parameters<typeof buildInventoryTree>[0]) =>
  buildInventoryTree(rows, CLAN, collator);
const allKeysOf = (nodes: readonly InventoryNode[], into = new Set<string>()): Set<string> => {
  for (const node of nodes) {
    if (node.key !== undefined) into.add(node.key);
    allKeysOf(node.children, into);
  }
  return into;
};

describe('distinctSummary', () => {
  it.each([
    [[], { text: '' }],
    [['', '  '], { text: '' }],
    [[' Lorville ', 'Lorville'], { text: 'Lorville' }],
    [['b', 'A', 'b', 'c'], { text: '(3)', tip: 'A\nb\nc' }],
    [['x', 'X'], { text: '(2)', tip: 'x\nX' }],
  ])('%j gives %j', (texts, summary) => {
    expect(distinctSummary(texts, collator)).toEqual(summary);
  });
});

describe('sumAmounts', () => {
  it.each([
    [
      'gem units truncated per row',
      'mineria_gema',
      true,
      [{ quantity: 2.7 }, { quantity: '3' }],
      { cantidad: '5' },
    ],
    [
      'SCU and cSCU',
      'mineria_material',
      true,
      [
        { scu: 0.1, cscu: 10 },
        { scu: 0.2, cscu: '20,5' },
      ],
      { scu: '0.3', cscu: '30.5' },
    ],
    ['no cSCU when not used', 'salvage', false, [{ scu: 2, cscu: 5 }], { scu: '2' }],
    [
      'zeros and unreadable',
      'mineria_material',
      false,
      [{ scu: null }, { scu: 'n/a' }],
      { scu: '0' },
    ],
  ] as const)('%s', (_, type, usesCscu, fields, cells) => {
    expect(
      sumAmounts(
        fields.map((f) => stockRow(f)),
        type,
        usesCscu,
      ),
    ).toEqual(cells);
  });
});

describe('buildInventoryTree', () => {
  it('groups by item, quality and location, with keys and summaries per level', () => {
    const rows = [
      stockRow({ id: '1', quality: 750, location_name: 'Lorville', scu: 2, cscu: 200 }),
      stockRow({
        id: '2',
        quality: 500,
        location_name: 'Area18',
        scu: 1.5,
        cscu: 150,
        owner_type: 'user',
        owner_name: 'Ann',
        updated_at: '2024-06-01T08:09:59Z',
      }),
      stockRow({ id: '3', quality: 500, location_name: 'Area18', scu: 1, cscu: 100 }),
    ];
    const [item] = build(rows);
    expect(item).toMatchObject({
      iid: 'n|Quantanium',
      key: 'n|Quantanium',
      level: 0,
      isLeaf: false,
      values: {
        nombre: 'Quantanium',
        tipo: 'mineria_material',
        calidad: '(2)',
        scu: '4.5',
        cscu: '450',
        ubicacion: '(2)',
        propietario: '(2)',
        updated: '2024-06-01 08:09',
      },
      tips: { calidad: '500\n750', ubicacion: 'Area18\nLorville', propietario: `Ann\n${CLAN}` },
    });
    expect(item.children.map((n) => n.key)).toEqual(['q|Quantanium|500', 'q|Quantanium|750']);
    const q500 = item.children[0];
    expect(q500.values).toEqual({
      calidad: '500',
      ubicacion: 'Area18',
      propietario: '(2)',
      updated: '2024-06-01 08:09',
      scu: '2.5',
      cscu: '250',
    });
    const loc = q500.children[0];
    expect(loc).toMatchObject({ key: 'u|Quantanium|500|Area18', level: 2 });
    expect(loc.values.nombre).toBeUndefined();
    expect(loc.children.map((l) => [l.iid, l.key, l.isLeaf, l.values])).toEqual([
      [
        '2',
        undefined,
        true,
        { propietario: 'Ann', updated: '2024-06-01 08:09', scu: '1.5', cscu: '150' },
      ],
      [
        '3',
        undefined,
        true,
        { propietario: CLAN, updated: '2024-05-01 10:00', scu: '1', cscu: '100' },
      ],
    ]);
    expect(loc.children[0].row).toBe(rows[1]);
  });

  it('keeps names differing only in case apart, in reply order, both capitalised', () => {
    const tree = build([
      stockRow({ item_name: 'bexalite' }),
      stockRow({ item_name: 'AGRICIUM' }),
      stockRow({ item_name: 'Agricium' }),
      stockRow({ item_name: 'AGRICIUM' }),
    ]);
    expect(tree.map((n) => [n.key, n.values.nombre])).toEqual([
      ['n|AGRICIUM', 'Agricium'],
      ['n|Agricium', 'Agricium'],
      ['n|bexalite', 'Bexalite'],
    ]);
  });

  it('orders qualities by number with no quality as 0, locations with the empty one first', () => {
    const [item] = build([
      stockRow({ quality: 80, location_name: 'b' }),
      stockRow({ quality: null, location_name: 'B' }),
      stockRow({ quality: 0, location_name: 'a' }),
      stockRow({ quality: 9, location_name: null }),
      stockRow({ quality: 80, location_name: '' }),
      stockRow({ quality: 80, location_name: 'A' }),
      stockRow({ quality: 80, location_name: 'B' }),
    ]);
    expect(item.children.map((n) => n.values.calidad)).toEqual(['', '0', '9', '80']);
    expect(item.children[0].key).toBe('q|Quantanium|');
    expect(item.children[3].children.map((n) => n.key)).toEqual([
      'u|Quantanium|80|',
      'u|Quantanium|80|A',
      'u|Quantanium|80|b',
      'u|Quantanium|80|B',
    ]);
  });

  it('sums gems in whole units at every level while the leaf shows its own amount', () => {
    const [gem] = build([
      stockRow({ item_name: 'Hadanite', material_type: 'mineria_gema', quantity: 2.7, scu: 9 }),
      stockRow({ item_name: 'Hadanite', material_type: 'mineria_gema', quantity: 3 }),
    ]);
    const level2 = gem.children[0].children[0];
    for (const node of [gem, gem.children[0], level2]) {
      expect(node.values.cantidad).toBe('5');
      expect(node.values.scu).toBeUndefined();
    }
    expect(level2.children[0].values.cantidad).toBe('2.7');
    expect(level2.children[0].values.scu).toBeUndefined();
  });

  it("takes the type and cSCU flag from the group's first row", () => {
    const [item] = build([
      stockRow({ uses_cscu: null, scu: 0.1 }),
      stockRow({ uses_cscu: true, scu: 0.2 }),
    ]);
    const nodes = visibleNodes(
      [item],
      new Set(['n|Quantanium', 'q|Quantanium|500', 'u|Quantanium|500|Lorville']),
    );
    expect(nodes).toHaveLength(5);
    expect(item.values.scu).toBe('0.3');
    for (const node of nodes) expect(node.values.cscu).toBeUndefined();
  });
});

describe('buildInventoryTree with the same rows again', () => {
  it('follows a new clan name in owner texts at every level', () => {
    const rows = [stockRow({ id: 'c1' }), stockRow({ id: 'c2', quality: 750 })];
    for (const clan of ['Red Fleet', 'Blue Wing']) {
      const [item] = buildInventoryTree(rows, clan, collator);
      const [q500] = item.children;
      const leaf = q500.children[0].children[0];
      expect([item, q500, leaf].map((n) => n.values.propietario)).toEqual([clan, clan, clan]);
      expect(item.children).toBe(item.children);
    }
  });

  it('gives a leaf the amount columns of the group it is in each time', () => {
    const rows = {
      cscu: stockRow({ id: 'a', uses_cscu: true, quality: 1 }),
      plain: stockRow({ id: 'b', uses_cscu: false, scu: 2, cscu: 50, quantity: 4 }),
      gem: stockRow({ id: 'c', material_type: 'mineria_gema', quality: 1 }),
    };
    const cases = [
      [['cscu', 'plain'], { scu: '2', cscu: '50' }],
      [['plain', 'cscu'], { scu: '2' }],
      [['gem', 'plain'], { cantidad: '4' }],
      [['cscu', 'plain'], { scu: '2', cscu: '50' }],
    ] as const;
    for (const [order, amounts] of cases) {
      const tree = build(order.map((name) => rows[name]));
      const leaf = visibleNodes(tree, allKeysOf(tree)).find((n) => n.iid === 'b');
      expect(leaf?.values).toEqual({ propietario: CLAN, updated: '2024-05-01 10:00', ...amounts });
    }
  });

  it.each([
    ['sv', 'Zed\nÖrjan'],
    ['de', 'Örjan\nZed'],
  ])('sorts the tips of deeper groups with the %s collator', (language, tip) => {
    const rows = ['Zed', 'Örjan', 'Zed'].map((owner) =>
      stockRow({ owner_type: 'user', owner_name: owner }),
    );
    rows.push(stockRow({ quality: 9, owner_type: 'user', owner_name: 'Zed' }));
    const [item] = buildInventoryTree(rows, CLAN, new Intl.Collator(language));
    const [q9, q500] = item.children;
    const location = q500.children[0];
    expect(item.tips.propietario).toBe(tip);
    for (const node of [q500, location]) {
      expect(node.values.propietario).toBe('(2)');
      expect(node.tips).toEqual({ propietario: tip });
    }
    expect(q9.values.propietario).toBe('Zed');
    expect(q9.tips).toEqual({});
    expect(q9.children[0].tips).toEqual({});
  });
});

describe('visibleNodes', () => {
  const tree = build([
    stockRow({ id: 'x1', item_name: 'A', quality: 1 }),
    stockRow({ id: 'x2', item_name: 'A', quality: 2 }),
    stockRow({ id: 'y1', item_name: 'B', quality: 1 }),
  ]);
  const shown = (keys: string[]) => visibleNodes(tree, new Set(keys)).map((n) => n.iid);

  it.each([
    [[], ['n|A', 'n|B']],
    [['n|A'], ['n|A', 'q|A|1', 'q|A|2', 'n|B']],
    [['q|A|1'], ['n|A', 'n|B']],
    [
      ['n|A', 'q|A|2', 'u|A|2|Lorville', 'n|gone'],
      ['n|A', 'q|A|1', 'q|A|2', 'u|A|2|Lorville', 'x2', 'n|B'],
    ],
  ])('expanded %j shows %j in pre-order', (keys, iids) => {
    expect(shown(keys)).toEqual(iids);
  });
});

describe('cells', () => {
  it.each([
    ['short', undefined, undefined],
    ['exactly 18 chars..', undefined, undefined],
    ['nineteen characters', undefined, 'nineteen characters'],
    ['(2)', '500\n750', '500\n750'],
  ])('%j with tip %j has tooltip %j', (text, tip, tooltip) => {
    expect(cellTooltip(text, tip)).toBe(tooltip);
  });

  it.each([
    ['750', true],
    ['0', true],
    ['', false],
    ['(2)', false],
    ['7.5', false],
  ])('quality %j gets a chip: %s', (text, chip) => expect(isQualityChipText(text)).toBe(chip));

  it.each([
    [0, 'hsl(0,80%,11%)', 'hsl(0,62%,44%)'],
    [500, 'hsl(60,80%,11%)', 'hsl(60,62%,44%)'],
    [1000, 'hsl(120,80%,11%)', 'hsl(120,62%,44%)'],
    [1500, 'hsl(120,80%,11%)', 'hsl(120,62%,44%)'],
    [-5, 'hsl(0,80%,11%)', 'hsl(0,62%,44%)'],
    [NaN, 'hsl(0,80%,11%)', 'hsl(0,62%,44%)'],
    [250, 'hsl(30,80%,11%)', 'hsl(30,62%,44%)'],
  ])('quality %d is coloured %s on %s', (q, color, background) => {
    expect(qualityChipStyle(q)).toEqual({ color, background });
  });
});

/** Every node of a tree with all groups open, as plain data. */
const dump = (nodes: readonly InventoryNode[]): unknown[] =>
  nodes.map((n) => [
    n.iid,
    n.key,
    n.level,
    n.isLeaf,
    n.values,
    n.tips,
    n.row?.id,
    dump(n.children),
  ]);

describe('filterInventory on a prebuilt index', () => {
  // Rows the generated stock lacks: names and locations differing only in
  // case, no quality beside 0, no location beside an empty one, a name whose
  // first row changes the amount columns when a filter hides it, and late rows
  // of Bo that turn the order of such equals round when only Bo's rows show.
  const bo = { owner_type: 'user', owner_name: 'Bo' } as const;
  const early = [
    stockRow({ id: 'o1', item_name: 'agricium', quality: null, location_name: null }),
    stockRow({ id: 'o2', item_name: 'AGRICIUM', quality: 0, location_name: '', ...bo }),
    stockRow({ id: 'o3', item_name: 'Beryl', uses_cscu: false, location_name: 'lorville' }),
    stockRow({ id: 'o4', item_name: 'agricium', quality: 0, ...bo }),
    stockRow({ id: 'o5', item_name: 'Beryl', uses_cscu: true, ...bo }),
    stockRow({ id: 'o6', item_name: 'Hadanite', material_type: 'salvage', quantity: 3, scu: 2 }),
  ];
  const late = [
    stockRow({ id: 'o7', item_name: 'agricium', quality: null, ...bo }),
    stockRow({ id: 'o8', item_name: 'Beryl', location_name: 'Lorville', ...bo }),
    stockRow({ id: 'o9', item_name: 'Beryl', location_name: 'lorville', ...bo }),
  ];
  const rows = [...early, ...generatedStock(1500, 12), ...late];
  const changes: [string, Partial<InventoryFilters>][] = [
    ['nothing set', {}],
    ['search', { search: ' IUM ' }],
    ['search matching nothing', { search: 'zzz' }],
    ['type', { type: 'mineria_gema' }],
    ['type hiding the first row of a name', { type: 'mineria_material' }],
    ['location', { location: 'Lorville' }],
    ['empty location', { location: '' }],
    ['owner', { owner: 'Ann' }],
    ['owner of the clan', { owner: CLAN }],
    ['owner hiding the first row of a name', { owner: 'Bo' }],
    ['quality range', { qualityLow: 200, qualityHigh: 700 }],
    ['quality from 1', { qualityLow: 1 }],
    ['quality up to 0', { qualityHigh: 0 }],
    ['search and owner', { search: 'ber', owner: CLAN }],
    ['location, owner and quality', { location: 'Area18', owner: 'Cy', qualityLow: 300 }],
    ['nothing set again', {}],
  ];

  it('gives the rows and tree of a full rebuild after each change in turn', () => {
    for (const language of ['en', 'sv']) {
      const collator = new Intl.Collator(language);
      const index = indexInventory(rows, CLAN, collator);
      for (const [label, change] of changes) {
        const filters = { ...DEFAULT_FILTERS, ...change };
        const expected = filterRows(rows, filters, CLAN);
        const got = filterInventory(index, filters);
        expect(got.rows, label).toEqual(expected);
        expect(dump(got.tree), label).toEqual(dump(buildInventoryTree(expected, CLAN, collator)));
      }
    }
  });

  it.each(changes)('gives the tree of a full rebuild for %s on a fresh index', (_, change) => {
    const filters = { ...DEFAULT_FILTERS, ...change };
    const got = filterInventory(indexInventory(rows, CLAN, collator), filters);
    const expected = buildInventoryTree(filterRows(rows, filters, CLAN), CLAN, collator);
    expect(dump(got.tree)).toEqual(dump(expected));
  });

  it('keeps the nodes of groups that keep all their rows, and remakes the others', () => {
    const index = indexInventory(rows, CLAN, collator);
    const before = filterInventory(index, DEFAULT_FILTERS).tree;
    const byKey = new Map(before.map((n) => [n.key, n]));
    const [gold] = filterInventory(index, { ...DEFAULT_FILTERS, search: 'gold' }).tree;
    expect(gold).toBe(byKey.get('n|Gold'));
    const [goldOfAnn] = filterInventory(index, {
      ...DEFAULT_FILTERS,
      owner: 'Ann',
      search: 'gold',
    }).tree;
    expect(goldOfAnn.key).toBe('n|Gold');
    expect(goldOfAnn).not.toBe(gold);
    expect(filterInventory(index, DEFAULT_FILTERS).tree[0]).toBe(before[0]);
  });
});
