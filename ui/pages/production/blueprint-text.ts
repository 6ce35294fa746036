// How the blueprint page writes types, member names and recipe amounts.
import type { BlueprintRecipe, Member } from '../../api';
import { decimalText } from '../inventory/amount';

const ARMOR_PREFIX = 'Char_Armor_';
const WEAPON_CLASS = /^Weapon(?=[A-Z])/;

/** A type code as text: "—" when there is none, the armour prefix dropped, "Weapon" set apart. */
export function typeLabel(type: string | null | undefined): string {
  if (type === null || type === undefined || type === '') return '—';
  return type.replace(ARMOR_PREFIX, '').replace(WEAPON_CLASS, 'Weapon ');
}

type NamedMember = Pick<Member, 'display_name' | 'email'>;

/**
 * The matrix's name for a member: the display name as stored, even when it
 * is empty; only a member without one (null) is named by e-mail.
 */
export function matrixName(member: NamedMember): string {
  return member.display_name ?? member.email;
}

/** A member's short name: the first word of their matrix name before the "@". */
export function shortName(member: NamedMember): string {
  const local = matrixName(member).split('@')[0];
  return local.trim().split(/\s+/)[0];
}

/** A recipe amount: whole numbers without a point, others to two decimals; unreadable as given. */
export function formatQuantity(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  // The longest leading decimal literal (exponent included); a comma ends it.
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value));
  return Number.isNaN(n) ? String(value) : decimalText(n);
}

/**
 * A grade worth naming: anything but a missing one, the empty text and the
 * number 0. Grades are shown as given, so a blank or a "0" text still shows.
 */
function hasGrade(grade: BlueprintRecipe['grade']): boolean {
  return grade !== null && grade !== undefined && grade !== '' && grade !== 0;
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
