import { insideDesktopHost } from '../host/bridge';

/**
 * The service's address as its pages see it: inside the desktop host the
 * origin fixed at build time (the host's own pages live at tallyhold://app);
 * in a browser the origin the interface was served from, since the service
 * serves its own interface, so one build works at whatever address a clan
 * hosts it.
 */
export function serviceBaseUrl(
  desktop: boolean,
  pageOrigin: string | undefined,
  builtIn: string,
): string {
  if (desktop || !pageOrigin || !/^https?:\/\//.test(pageOrigin)) return builtIn;
  return pageOrigin;
}

/** Origin of the Tallyhold service (scheme and host, no trailing slash). */
export const SERVICE_BASE_URL: string = serviceBaseUrl(
  insideDesktopHost(),
  typeof window === 'undefined' ? undefined : window.location.origin,
  __SERVICE_URL__,
);
