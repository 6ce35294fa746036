// The blueprint matrix's derived values and its ownership edits, as plain data.
import type { Blueprint, Member } from '../../api';
import { shortName } from './blueprint-text';

export { ownMembershipId } from '../inventory/stock-permissions';

/** The type filter's value for "every type"; the same word in both languages. */
export const ALL_TYPES = '(todos)';

export interface BlueprintFilters {
  search: string;
  type: string;
}

export const DEFAULT_FILTERS: BlueprintFilters = { search: '', type: ALL_TYPES };

/** The distinct non-empty types of all blueprints, in plain character-code order. */
export function typeList(blueprints: readonly Blueprint[]): string[] {
  const types = new Set<string>();
  for (const blueprint of blueprints) if (blueprint.type) types.add(blueprint.type);
  // The default sort compares UTF-16 code units: "Z" before "a".
  return [...types].sort();
}

/** The blueprints whose name holds the search text and whose type is the chosen one, in list order. */
export function filterBlueprints(blueprints: readonly Blueprint[], filters: BlueprintFilters) {
  const search = filters.search.trim().toLowerCase();
  const type = filters.type;
  if (search === '' && type === ALL_TYPES) return blueprints;
  return blueprints.filter(
    (b) =>
      (search === '' || b.name.toLowerCase().includes(search)) &&
      (type === ALL_TYPES || b.type === type),
  );
}

/** The counter beside the title: the visible number, and the total when filters hide some. */
export function counterText(visible: number, total: number): string {
  return visible < total ? `${visible} / ${total}` : String(visible);
}

/** A member column: the member and the short name its header and tooltips use. */
export interface MemberColumn {
  member: Member;
  short: string;
}

/**
 * One column per (active) member, ordered by short name in lower case under
 * the collation of `language`; equal names keep the list's order.
 */
export function memberColumns(members: readonly Member[], language: string): MemberColumn[] {
  const collator = new Intl.Collator(language);
  const columns = members.map((member) => ({ member, short: shortName(member) }));
  const keys = new Map(columns.map((c) => [c, c.short.toLowerCase()]));
  // Array sorting is stable: members with equal keys keep the list's order.
  return columns.sort((a, b) => collator.compare(keys.get(a)!, keys.get(b)!));
}

/** A member's box is open to them, and to every box for a clan manager. */
export function mayTick(
  columnMembershipId: string,
  ownId: string | undefined,
  isManager: boolean,
): boolean {
  return isManager || (ownId !== undefined && columnMembershipId === ownId);
}

/**
 * The list with member `membershipId` added to the end of the blueprint's
 * owners (`owned`), or with every occurrence of it taken out. Applied to the
 * list as it stands, so undoing one change never undoes another.
 */
export function withOwnership(
  blueprints: readonly Blueprint[],
  blueprintId: string,
  membershipId: string,
  owned: boolean,
): Blueprint[] {
  return blueprints.map((b) => {
    if (b.id !== blueprintId) return b;
    const owners = owned
      ? [...b.owners, membershipId]
      : b.owners.filter((id) => id !== membershipId);
    return { ...b, owners };
  });
}
