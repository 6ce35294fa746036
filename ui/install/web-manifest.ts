// The web app manifest the service serves beside the interface, so that
// Chromium-based browsers offer to install it as an app.

/** The look of the installed app's window and splash: the default theme's colours. */
export const THEME_COLOUR = '#05080d';
export const BACKGROUND_COLOUR = '#05080d';

export const MANIFEST_FILE = 'manifest.webmanifest';

export interface ManifestIcon {
  src: string;
  sizes: string;
  type: 'image/png';
  purpose: 'any' | 'maskable';
}

/** One icon the build renders from the program's icon. */
export interface IconPlan {
  file: string;
  size: number;
  /** Drawn inside the safe zone on the theme background, for masked launchers. */
  maskable: boolean;
}

export const ICONS: readonly IconPlan[] = [
  { file: 'icons/icon-192.png', size: 192, maskable: false },
  { file: 'icons/icon-512.png', size: 512, maskable: false },
  { file: 'icons/icon-maskable-512.png', size: 512, maskable: true },
];

export function webManifest() {
  return {
    id: '/',
    name: 'BRASK-Tallyhold',
    short_name: 'Tallyhold',
    description: 'Logistics · Inventory · Crafting',
    start_url: '/',
    scope: '/',
    display: 'standalone',
    theme_color: THEME_COLOUR,
    background_color: BACKGROUND_COLOUR,
    icons: ICONS.map((icon): ManifestIcon => ({
      src: `/${icon.file}`,
      sizes: `${icon.size}x${icon.size}`,
      type: 'image/png',
      purpose: icon.maskable ? 'maskable' : 'any',
    })),
  };
}
