import type { Material, Member, StockRow, StockWrite } from '../../api';
import { formatAmount, readDecimal, wholeAmount } from './amount';
import { isGem } from './material-types';
import { matchOwner } from './owner-match';
import type { RememberedPlace } from './remembered-place';

/** The texts of the add and edit form. */
export interface StockFormFields {
  name: string;
  quality: string;
  quantity: string;
  scu: string;
  cscu: string;
  location: string;
  owner: string;
}

export interface StockFormRules {
  material: Material | undefined;
  type: string | undefined;
  gem: boolean;
  qualityApplies: boolean;
  cscuApplies: boolean;
}

const SCU_PER_CSCU = 100;

/** The catalogue material a typed name means, ignoring case; the later of equal names wins. */
export function matchMaterial(name: string, materials: readonly Material[]): Material | undefined {
  const wanted = name.trim().toLowerCase();
  let found: Material | undefined;
  for (const material of materials) if (material.name.toLowerCase() === wanted) found = material;
  return found;
}

/** What the chosen material makes of the form's fields. */
export function stockFormRules(name: string, materials: readonly Material[]): StockFormRules {
  const material = matchMaterial(name, materials);
  const type = material ? (material.material_type ?? undefined) : undefined;
  const gem = isGem(type);
  return {
    material,
    type,
    gem,
    qualityApplies: material ? type !== 'salvage' : true,
    cscuApplies: !gem && (material ? material.uses_cscu !== false : true),
  };
}

export function emptyStockFields(remembered: RememberedPlace | null): StockFormFields {
  return {
    name: '',
    quality: '',
    quantity: '',
    scu: '',
    cscu: '',
    location: remembered?.ubic ?? '',
    owner: remembered?.prop ?? '',
  };
}

export function rowStockFields(row: StockRow, clanName: string): StockFormFields {
  const present = (v: unknown) => v !== null && v !== undefined;
  return {
    name: row.item_name,
    quality: present(row.quality) ? String(row.quality) : '',
    quantity:
      present(row.quantity) && wholeAmount(row.quantity) > 0
        ? String(wholeAmount(row.quantity))
        : '',
    scu: present(row.scu) ? formatAmount(row.scu) : '',
    cscu: present(row.cscu) ? formatAmount(row.cscu) : '',
    location: row.location_name ?? '',
    owner: row.owner_type === 'org' ? clanName : (row.owner_name ?? ''),
  };
}

/** Typing SCU fills cSCU at 100 cSCU per SCU while cSCU applies. */
export function typeScu(
  fields: StockFormFields,
  text: string,
  cscuApplies: boolean,
): StockFormFields {
  if (!cscuApplies) return { ...fields, scu: text };
  const cscu = text === '' ? '' : formatAmount(readDecimal(text) * SCU_PER_CSCU);
  return { ...fields, scu: text, cscu };
}

/** Typing cSCU always fills SCU. */
export function typeCscu(fields: StockFormFields, text: string): StockFormFields {
  const scu = text === '' ? '' : formatAmount(readDecimal(text) / SCU_PER_CSCU);
  return { ...fields, cscu: text, scu };
}

const blank = (text: string) => text.trim() === '';

/** The key of the first failed check, in the dialog's fixed order; null when all pass. */
export function stockFormError(
  fields: StockFormFields,
  rules: StockFormRules,
  clanName: string,
  members: readonly Member[],
): string | null {
  if (!rules.material) return 'inv.errMaterial';
  if (!matchOwner(fields.owner, clanName, members)) return 'inv.errProp';
  if (
    rules.qualityApplies &&
    (blank(fields.quality) || Number.isNaN(parseInt(fields.quality, 10)))
  ) {
    return 'inv.errCalidad';
  }
  if (rules.gem) {
    if (blank(fields.quantity) || Number.isNaN(parseInt(fields.quantity, 10)))
      return 'inv.errCantidad';
  } else if (
    blank(fields.scu) ||
    Number.isNaN(readDecimal(fields.scu)) ||
    (rules.cscuApplies && (blank(fields.cscu) || Number.isNaN(readDecimal(fields.cscu))))
  ) {
    return 'inv.errCantidad';
  }
  if (!rules.gem && !rules.cscuApplies) {
    const scu = readDecimal(fields.scu);
    if (scu !== 0 && !Number.isNaN(scu) && Math.abs(scu - Math.round(scu)) > 1e-9) {
      return 'inv.errRmc';
    }
  }
  return null;
}

/** The write to send, members in their fixed order; only call once stockFormError has passed. */
export function stockWriteBody(
  fields: StockFormFields,
  rules: StockFormRules,
  clanName: string,
  members: readonly Member[],
): StockWrite {
  const owner = matchOwner(fields.owner, clanName, members);
  const scu = !rules.gem && fields.scu !== '' ? readDecimal(fields.scu) : undefined;
  const cscu =
    !rules.gem && rules.cscuApplies && fields.cscu !== '' ? readDecimal(fields.cscu) : undefined;
  const location = fields.location.trim();
  return {
    catalogItemId: rules.material?.id ?? '',
    ownerType: owner?.kind === 'user' ? 'user' : 'org',
    ...(owner?.kind === 'user' && { ownerMembershipId: owner.member.membership_id }),
    quantity: rules.gem ? parseInt(fields.quantity, 10) : 0,
    ...(scu !== undefined && { scu }),
    ...(cscu !== undefined && { cscu }),
    quality: rules.qualityApplies && !blank(fields.quality) ? parseInt(fields.quality, 10) : 0,
    ...(location !== '' && { locationName: location }),
  };
}
