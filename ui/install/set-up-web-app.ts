// The page's side of the installable web app: in a browser it links the
// manifest and registers the service worker. The desktop host's page serves
// its interface from the program itself and needs neither.
import { insideDesktopHost } from '../host/bridge';
import { WORKER_FILE } from './worker-rules';
import { MANIFEST_FILE } from './web-manifest';

export interface WebAppSetting {
  desktop: boolean;
  /** A built interface; the development server has no worker or manifest to offer. */
  built: boolean;
  document: Document;
  window: Pick<Window, 'addEventListener'>;
  serviceWorker: Pick<ServiceWorkerContainer, 'register'> | undefined;
}

function linkManifest(document: Document): void {
  if (document.querySelector('link[rel="manifest"]')) return;
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = `/${MANIFEST_FILE}`;
  document.head.append(link);
}

/** Links the manifest and registers the worker; false when this page is no web app. */
export function setUpWebApp(setting: WebAppSetting): boolean {
  if (setting.desktop || !setting.built) return false;
  linkManifest(setting.document);
  const workers = setting.serviceWorker;
  if (!workers) return true;
  // After the page has loaded: keeping the shell must not slow its first start.
  const register = () => {
    // A worker that cannot be registered only costs the offline start.
    workers.register(`/${WORKER_FILE}`, { scope: '/' }).catch(() => undefined);
  };
  if (setting.document.readyState === 'complete') register();
  else setting.window.addEventListener('load', register, { once: true });
  return true;
}

/** This page's setting. */
export function pageSetting(): WebAppSetting {
  return {
    desktop: insideDesktopHost(),
    built: import.meta.env.PROD,
    document,
    window,
    serviceWorker: 'serviceWorker' in navigator ? navigator.serviceWorker : undefined,
  };
}
