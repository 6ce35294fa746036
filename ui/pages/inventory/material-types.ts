// The three known material kinds; their labels are the same in every language.

export const GEM_TYPE = 'mineria_gema';

export const MATERIAL_TYPE_LABELS: Readonly<Record<string, string>> = {
  mineria_material: 'Material',
  mineria_gema: 'Gema',
  salvage: 'Salvage',
};

export const MATERIAL_TYPE_PILLS: Readonly<Record<string, string>> = {
  mineria_material: 'material',
  mineria_gema: 'gema',
  salvage: 'salvage',
};

export const MATERIAL_TYPE_KEYS = Object.keys(MATERIAL_TYPE_LABELS);

/** Gems are counted in whole units; every other kind (or none) in SCU. */
export function isGem(type: string | null | undefined): boolean {
  return type === GEM_TYPE;
}

/** The fixed label of a type, or the empty text for an absent or unknown one. */
export function materialTypeLabel(type: string | null | undefined): string {
  return (type && Object.hasOwn(MATERIAL_TYPE_LABELS, type) && MATERIAL_TYPE_LABELS[type]) || '';
}
