// The add dialog's last location and owner, kept across restarts.

export const REMEMBER_KEY = 'th-inv-recordar';

export interface RememberedPlace {
  ubic: string;
  prop: string;
}

/** The remembered place, or null unless an object with two text members is stored. */
export function readRememberedPlace(): RememberedPlace | null {
  let raw: string | null;
  try {
    raw = localStorage.getItem(REMEMBER_KEY);
  } catch {
    return null;
  }
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    const { ubic, prop } = value as Record<string, unknown>;
    // Anything outside the expected form counts as nothing remembered.
    if (typeof ubic !== 'string' || typeof prop !== 'string') return null;
    return { ubic, prop };
  } catch {
    return null;
  }
}

/** Keeps the trimmed place, or forgets it when `place` is null. */
export function writeRememberedPlace(place: RememberedPlace | null): void {
  try {
    if (place === null) localStorage.removeItem(REMEMBER_KEY);
    else
      localStorage.setItem(
        REMEMBER_KEY,
        JSON.stringify({ ubic: place.ubic.trim(), prop: place.prop.trim() }),
      );
  } catch {
    // Storage refused (private mode, quota): the stock write itself succeeded.
  }
}
