import type { ColumnKey } from './inventory-tree';

export interface InventoryColumn {
  key: ColumnKey;
  /** Translation key of the header, or the header itself when `fixed` is set. */
  header: string;
  fixed?: boolean;
  numeric: boolean;
}

export const INVENTORY_COLUMNS: readonly InventoryColumn[] = [
  { key: 'nombre', header: 'inv.colMaterial', numeric: false },
  { key: 'tipo', header: 'inv.colTipo', numeric: false },
  { key: 'calidad', header: 'inventory.quality', numeric: true },
  { key: 'cantidad', header: 'inventory.qty', numeric: true },
  { key: 'scu', header: 'SCU', fixed: true, numeric: true },
  { key: 'cscu', header: 'cSCU', fixed: true, numeric: true },
  { key: 'ubicacion', header: 'inventory.location', numeric: false },
  { key: 'propietario', header: 'inventory.owner', numeric: false },
  { key: 'updated', header: 'inv.colUpdated', numeric: false },
];

/** A cell's tooltip: the node's tip, else the text itself when longer than 18 characters. */
export function cellTooltip(text: string, tip: string | undefined): string | undefined {
  if (tip !== undefined) return tip;
  return Array.from(text).length > 18 ? text : undefined;
}

/** Quality cells made of digits only get a coloured chip; summaries stay plain. */
export function isQualityChipText(text: string): boolean {
  return /^[0-9]+$/.test(text);
}
