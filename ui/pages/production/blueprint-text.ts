// How the blueprint page writes types, member names and recipe amounts.
import type { BlueprintRecipe, Member } from '../../api';
import { memberName } from '../clans/member-name';
import { decimalText } from '../inventory/amount';

const ARMOR_PREFIX = 'Char_Armor_';
const WEAPON_CLASS = /^Weapon(?=[A-Z])/;

/** A type code as text: "—" when there is none, the armour prefix dropped, "Weapon" set apart. */
export function typeLabel(type: string | null | undefined): string {
  if (type === null || type === undefined || type === '') return '—';
  return type.replace(ARMOR_PREFIX, '').replace(WEAPON_CLASS, 'Weapon ');
}

/** A member's short name: the first word of their name, or of their e-mail before the "@". */
export function shortName(member: Pick<Member, 'display_name' | 'email'>): string {
  const local = memberName(member).split('@')[0];
  return local.trim().split(/\s+/)[0];
}

/** A recipe amount: whole numbers without a point, others to two decimals; unreadable as given. */
export function formatQuantity(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  // The longest leading decimal literal (exponent included); a comma ends it.
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value));
  return Number.isNaN(n) ? String(value) : decimalText(n);
}

/** A grade worth naming: not missing, not empty and not zero. */
function hasGrade(grade: BlueprintRecipe['grade']): boolean {
  if (grade === null || grade === undefined) return false;
  const text = String(grade).trim();
  return text !== '' && text !== '0';
}

/**
 * The line under a recipe's title: its type, then size and grade where
 * known, then the crafting time in seconds. `typeWord` and `timeWord` are the
 * current language's words; "size" and "grade" are the same in both.
 */
export function recipeSummary(recipe: BlueprintRecipe, typeWord: string, timeWord: string): string {
  let text = `${typeWord}: ${typeLabel(recipe.type)}`;
  if (recipe.size !== null && recipe.size !== undefined) text += ` · size ${recipe.size}`;
  if (hasGrade(recipe.grade)) text += ` · grade ${recipe.grade}`;
  const seconds = recipe.craft_time_seconds;
  text += ` · ${timeWord}: ${seconds === null || seconds === undefined ? '—' : seconds} s`;
  return text;
}
