import type { StockRow } from '../api';

let next = 0;

/** A material stock row with sensible defaults, for tests and benchmarks. */
export function stockRow(fields: Partial<StockRow> = {}): StockRow {
  next += 1;
  return {
    id: `row-${next}`,
    category: 'material',
    catalog_item_id: 'cat-q',
    item_name: 'Quantanium',
    material_type: 'mineria_material',
    uses_cscu: true,
    quality: 500,
    quantity: 0,
    scu: 1,
    cscu: 100,
    location_name: 'Lorville',
    owner_type: 'org',
    owner_membership_id: null,
    owner_name: null,
    owner_email: null,
    updated_at: '2024-05-01T10:00:00Z',
    ...fields,
  };
}
