import { useCallback, useEffect, useState } from 'react';
import { listLocations, listMaterials, listMembers, listStockHistory } from '../../api';
import type { HistoryRecord, Location, Material, Member } from '../../api';
import type { LoadStatus } from '../production/list-page';
import { useLatestLoad } from '../use-latest-load';
import type { HistoryFilters } from './history-filters';

export const HISTORY_PAGE_SIZE = 50;

interface HistoryList {
  records: HistoryRecord[];
  next: string | null;
  /** When the first page arrived; "5 minutes ago" counts from here. */
  loadedAt: number;
}

const NOTHING: HistoryList = { records: [], next: null, loadedAt: 0 };

/**
 * The history for the filters: the first page on entering and on every
 * change of clan or filter, then "Load more" appends the next page by its
 * cursor. Only the newest load applies; a failed "Load more" keeps what is
 * shown and reports through `moreStatus`.
 */
export function useHistoryList(orgId: string, filters: HistoryFilters) {
  const [list, setList] = useState<HistoryList>(NOTHING);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const [moreStatus, setMoreStatus] = useState<LoadStatus>('ready');
  const runLoad = useLatestLoad();
  const { item, member, location } = filters;

  const load = useCallback(
    () =>
      runLoad(async (isCurrent) => {
        setStatus('loading');
        setMoreStatus('ready');
        try {
          const page = await listStockHistory(orgId, {
            limit: HISTORY_PAGE_SIZE,
            item,
            member,
            location,
          });
          if (!isCurrent()) return;
          setList({ records: page.history, next: page.next, loadedAt: Date.now() });
          setStatus('ready');
        } catch {
          if (isCurrent()) setStatus('error');
        }
      }),
    [orgId, item, member, location, runLoad],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const loadMore = useCallback(() => {
    const before = list.next;
    if (before === null || moreStatus === 'loading') return;
    void runLoad(async (isCurrent) => {
      setMoreStatus('loading');
      try {
        const page = await listStockHistory(orgId, {
          limit: HISTORY_PAGE_SIZE,
          before,
          item,
          member,
          location,
        });
        if (!isCurrent()) return;
        setList((shown) => ({
          ...shown,
          records: [...shown.records, ...page.history],
          next: page.next,
        }));
        setMoreStatus('ready');
      } catch {
        if (isCurrent()) setMoreStatus('error');
      }
    });
  }, [list.next, moreStatus, orgId, item, member, location, runLoad]);

  return { ...list, status, moreStatus, reload: load, loadMore };
}

export interface HistoryChoices {
  materials: Material[];
  members: Member[];
  locations: Location[];
}

const NO_CHOICES: HistoryChoices = { materials: [], members: [], locations: [] };

/** What the filters offer; each list that fails to load is simply empty. */
export function useHistoryChoices(orgId: string): HistoryChoices {
  const [choices, setChoices] = useState<HistoryChoices>(NO_CHOICES);
  useEffect(() => {
    let current = true;
    void Promise.all([
      listMaterials().catch(() => ({ materials: [] as Material[] })),
      listMembers(orgId).catch(() => ({ members: [] as Member[] })),
      listLocations(orgId).catch(() => ({ locations: [] as Location[] })),
    ]).then(([materials, members, locations]) => {
      if (current) {
        setChoices({
          materials: materials.materials,
          members: members.members,
          locations: locations.locations,
        });
      }
    });
    return () => {
      current = false;
    };
  }, [orgId]);
  return choices;
}
