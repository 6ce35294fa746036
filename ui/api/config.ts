import { create } from 'zustand';
import { insideDesktopHost } from '../host/bridge';
import { storeServiceAddress, storedServiceAddress } from './service-address';

/**
 * The service's address as its pages see it: inside the desktop host the
 * address the user chose, else the one fixed at build time (the host's own
 * pages live at tallyhold://app); in a browser the origin the interface was
 * served from, since the service serves its own interface, so one build works
 * at whatever address a clan hosts it.
 */
export function serviceBaseUrl(
  desktop: boolean,
  pageOrigin: string | undefined,
  builtIn: string,
  chosen: string | null = null,
): string {
  if (desktop) return chosen ?? builtIn;
  if (!pageOrigin || !/^https?:\/\//.test(pageOrigin)) return builtIn;
  return pageOrigin;
}

/** The address this build talks to unless the user picks another one. */
export const BUILT_IN_SERVICE_URL: string = __SERVICE_URL__;

export interface ServiceAddressState {
  /** The address the user chose; null for the build's own. */
  chosen: string | null;
  /** Keeps the choice (already checked); null goes back to the build's address. */
  choose: (origin: string | null) => void;
}

/** The desktop app's service address setting. */
export const useServiceAddress = create<ServiceAddressState>((set) => ({
  chosen: storedServiceAddress(),
  choose: (origin) => {
    const chosen = origin === BUILT_IN_SERVICE_URL ? null : origin;
    storeServiceAddress(chosen);
    set({ chosen });
  },
}));

/** Origin of the Tallyhold service (scheme and host, no trailing slash), read at call time. */
export function currentServiceUrl(): string {
  return serviceBaseUrl(
    insideDesktopHost(),
    typeof window === 'undefined' ? undefined : window.location.origin,
    BUILT_IN_SERVICE_URL,
    useServiceAddress.getState().chosen,
  );
}
