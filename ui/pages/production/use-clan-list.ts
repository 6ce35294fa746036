import { useCallback, useEffect, useState } from 'react';
import { useLatestLoad } from '../use-latest-load';
import { actThenReload, useFocusAfterReload, type LoadStatus } from './list-page';

/**
 * A clan's list, loaded on entering the page and on every change of clan:
 * "loading" replaces the table, a failure gives "error", and only the newest
 * load applies its reply. `act` runs a row action and reloads after success,
 * bringing the focus back to that row.
 */
export function useClanList<T>(orgId: string, fetch: (orgId: string) => Promise<T>, initial: T) {
  const [value, setValue] = useState<T>(initial);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const runLoad = useLatestLoad();

  const load = useCallback(
    () =>
      runLoad(async (isCurrent) => {
        if (!orgId) return;
        setStatus('loading');
        try {
          const reply = await fetch(orgId);
          if (!isCurrent()) return;
          setValue(reply);
          setStatus('ready');
        } catch {
          if (isCurrent()) setStatus('error');
        }
      }),
    [orgId, fetch, runLoad],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const { panel, remember } = useFocusAfterReload(status);
  const act = (rowId: string, request: () => Promise<void>) =>
    void actThenReload(request, () => {
      remember(rowId);
      void load();
    });

  return { value, status, load, act, panel };
}
