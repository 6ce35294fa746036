import type { StockRow } from '../api';

const NAMES = [
  'Agricium',
  'Aluminum',
  'Beryl',
  'Bexalite',
  'Borase',
  'Copper',
  'Corundum',
  'Diamond',
  'Gold',
  'Hephaestanite',
  'Iron',
  'Laranite',
  'Quantainium',
  'Quartz',
  'Taranite',
  'Titanium',
  'Tungsten',
  'Hadanite',
  'Aphorite',
  'Dolivine',
  'Janalite',
  'Recycled Material Composite',
  'Construction Materials',
];
const LOCATIONS = ['Area18', 'Lorville', 'New Babbage', 'Orison', 'Everus Harbor', 'GrimHEX', null];
const OWNERS = ['Ann', 'Bo', 'Cy', 'Dee', null];

/**
 * A deterministic clan stock of `count` material rows, for benchmarks. Quality
 * takes `qualities` distinct values spread over 0 to 1000.
 */
export function generatedStock(count: number, qualities = 1001): StockRow[] {
  const rows: StockRow[] = [];
  let seed = 42;
  const next = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (let i = 0; i < count; i += 1) {
    const name = NAMES[next(NAMES.length)];
    const gem = ['Hadanite', 'Aphorite', 'Dolivine', 'Janalite'].includes(name);
    const salvage = name.includes('Material');
    const owner = OWNERS[next(OWNERS.length)];
    rows.push({
      id: `g${i}`,
      category: 'material',
      catalog_item_id: `c-${name}`,
      item_name: name,
      material_type: gem ? 'mineria_gema' : salvage ? 'salvage' : 'mineria_material',
      uses_cscu: !gem && !salvage,
      quality: salvage ? 0 : Math.round((next(qualities) * 1000) / Math.max(1, qualities - 1)),
      quantity: gem ? next(40) : 0,
      scu: gem ? null : next(5000) / 100,
      cscu: gem || salvage ? null : next(500000) / 100,
      location_name: LOCATIONS[next(LOCATIONS.length)],
      owner_type: owner ? 'user' : 'org',
      owner_membership_id: owner ? `ms-${owner}` : null,
      owner_name: owner,
      owner_email: owner ? `${owner.toLowerCase()}@x.test` : null,
      updated_at: new Date(
        Date.UTC(2024, next(12), 1 + next(28), next(24), next(60)),
      ).toISOString(),
    });
  }
  return rows;
}
