import { useCallback, useEffect, useRef, useState } from 'react';
import { listLocations, listMaterials, listMembers, listStock } from '../../api';
import type { Location, Material, Member, StockRow } from '../../api';

export interface InventoryData {
  rows: StockRow[];
  materials: Material[];
  locations: Location[];
  /** Active members only. */
  members: Member[];
}

const EMPTY: InventoryData = { rows: [], materials: [], locations: [], members: [] };

/**
 * Loads stock, catalogue materials, locations and members together. The
 * member list is optional: a failure there counts as no members. Any other
 * failure is reported through `onFailed` and leaves the lists as they were.
 * Replies for a clan that is no longer shown are dropped.
 */
export function useInventoryData(orgId: string, onFailed: () => void) {
  const [data, setData] = useState<InventoryData>(EMPTY);
  const [loading, setLoading] = useState(true);
  const currentOrg = useRef(orgId);
  const failed = useRef(onFailed);

  useEffect(() => {
    failed.current = onFailed;
  });

  const reload = useCallback(async () => {
    try {
      const [stock, materials, locations, members] = await Promise.all([
        listStock(orgId),
        listMaterials(),
        listLocations(orgId),
        listMembers(orgId).catch(() => ({ members: [] as Member[] })),
      ]);
      if (currentOrg.current !== orgId) return;
      setData({
        rows: stock.stock.filter((r) => r.category === 'material'),
        materials: materials.materials,
        locations: locations.locations,
        members: members.members.filter((m) => m.status === 'active'),
      });
    } catch {
      if (currentOrg.current !== orgId) return;
      failed.current();
    }
    setLoading(false);
  }, [orgId]);

  useEffect(() => {
    currentOrg.current = orgId;
    setData(EMPTY);
    setLoading(true);
    void reload();
  }, [orgId, reload]);

  return { ...data, loading, reload };
}
