import { useEffect, useState, type Dispatch, type SetStateAction } from 'react';
import { listBlueprints, listMembers, type Blueprint, type Member } from '../../api';
import { useLatestLoad } from '../use-latest-load';

export type LoadState = 'loading' | 'ready' | 'error';

export interface BlueprintData {
  state: LoadState;
  /** In reply order; the page's ownership edits apply to it in place. */
  blueprints: Blueprint[];
  setBlueprints: Dispatch<SetStateAction<Blueprint[]>>;
  /** Active members only, in reply order. */
  members: Member[];
}

/**
 * Loads the clan's blueprints and members together. A failed member list
 * counts as no members; a failed blueprint list is the error state. Replies
 * that arrive after the page left are dropped.
 */
export function useBlueprintData(orgId: string): BlueprintData {
  const runLoad = useLatestLoad();
  const [state, setState] = useState<LoadState>('loading');
  const [blueprints, setBlueprints] = useState<Blueprint[]>([]);
  const [members, setMembers] = useState<Member[]>([]);

  useEffect(() => {
    if (!orgId) return;
    void runLoad(async (isCurrent) => {
      setState('loading');
      try {
        const [list, people] = await Promise.all([
          listBlueprints(orgId),
          listMembers(orgId).catch(() => ({ members: [] as Member[] })),
        ]);
        if (!isCurrent()) return;
        setBlueprints(list.blueprints);
        setMembers(people.members.filter((m) => m.status === 'active'));
        setState('ready');
      } catch {
        if (isCurrent()) setState('error');
      }
    });
  }, [orgId, runLoad]);

  return { state, blueprints, setBlueprints, members };
}
