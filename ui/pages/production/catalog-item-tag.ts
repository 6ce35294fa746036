import type { CatalogItem } from '../../api/records';

/** The tag of a catalogue search result: its material type, else subcategory, else category. */
export function catalogResultTag(item: CatalogItem): string {
  return item.material_type ?? item.subcategory ?? item.category;
}
