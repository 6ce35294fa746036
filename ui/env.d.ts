/// <reference types="vite/client" />

/** The service base URL, fixed when the interface is built. */
declare const __SERVICE_URL__: string;

interface Window {
  /** Defined by the desktop host before the page's own scripts run. */
  isDesktopHost?: boolean;
}
