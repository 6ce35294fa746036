// Records of the crafting and transfer pages' tests, as the service sends them.
import type { CatalogItem, CraftJob, Recipe, Transfer } from '../api/records';

export function job(over: Partial<CraftJob> & { id: string }): CraftJob {
  return {
    output_name: 'Titanium Alloy Plating',
    quantity: 1,
    output_owner_type: 'org',
    owner_email: null,
    craft_time_seconds: 180,
    status: 'queued',
    ...over,
  };
}

export const PLATING: Recipe = {
  id: 'r1',
  output_name: 'Titanium Alloy Plating',
  craft_time_seconds: 65 * 60,
  inputs: [
    { catalogItemId: 'c-ti', name: 'Titanium', quantity: 2 },
    { catalogItemId: 'c-al', name: 'Aluminum', quantity: 0.5 },
  ],
};

export const BARE: Recipe = {
  id: 'r2',
  output_name: 'Titanium Dust',
  craft_time_seconds: null,
  inputs: [],
};

export function transfer(over: Partial<Transfer> & { id: string }): Transfer {
  return {
    item_name: 'Copper',
    from_owner_type: 'user',
    from_email: 'ana@brask.io',
    to_owner_type: 'org',
    to_email: null,
    to_location: null,
    quantity: null,
    scu: 3,
    status: 'proposed',
    ...over,
  };
}

export const COPPER: CatalogItem = {
  id: 'c-cu',
  name: 'Copper',
  category: 'material',
  subcategory: 'metal',
  material_type: 'mineria_material',
};

export const COOLER: CatalogItem = {
  id: 'c-cool',
  name: 'Copper Cooler',
  category: 'component',
  subcategory: null,
  material_type: null,
};
