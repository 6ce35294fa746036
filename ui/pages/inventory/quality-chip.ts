import type { CSSProperties } from 'react';

/** Chip colours running from red (0) through yellow (500) to green (1000 and above). */
export function qualityChipStyle(quality: number): Pick<CSSProperties, 'color' | 'background'> {
  const q = Number.isNaN(quality) ? 0 : quality;
  const hue = 120 * Math.min(1, Math.max(0, q / 1000));
  return { color: `hsl(${hue},80%,11%)`, background: `hsl(${hue},62%,44%)` };
}
