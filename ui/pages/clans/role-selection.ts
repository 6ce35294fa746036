/** Clicking a role chip: remove the key when selected, else append it at the end. */
export function toggleRole(selected: readonly string[], key: string): string[] {
  return selected.includes(key) ? selected.filter((k) => k !== key) : [...selected, key];
}

/** Label of a role key from the catalogue, or the key itself when unknown. */
export function roleLabel(roles: readonly { key: string; label: string }[], key: string): string {
  return roles.find((role) => role.key === key)?.label ?? key;
}
