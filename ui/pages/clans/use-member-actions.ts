import { useCallback, useRef, useState } from 'react';
import { approveMember, rejectMember } from '../../api';

/**
 * Member actions, busy per row: a row stays busy while its own request runs,
 * whatever other rows start or finish meanwhile, and a busy row sends nothing
 * more. The list reloads only when a request succeeded; a failure changes nothing.
 */
export function useMemberActions(orgId: string, reload: () => void) {
  const [busyIds, setBusyIds] = useState<ReadonlySet<string>>(() => new Set());

  const mark = useCallback((membershipId: string, busy: boolean) => {
    setBusyIds((current) => {
      const next = new Set(current);
      if (busy) next.add(membershipId);
      else next.delete(membershipId);
      return next;
    });
  }, []);

  // Requests started in the same render cannot see each other's state update yet.
  const running = useRef(new Set<string>()).current;

  const act = async (membershipId: string, request: () => Promise<void>, after?: () => void) => {
    if (running.has(membershipId)) return;
    running.add(membershipId);
    mark(membershipId, true);
    try {
      await request();
    } catch {
      return;
    } finally {
      running.delete(membershipId);
      mark(membershipId, false);
    }
    after?.();
    reload();
  };

  return {
    isBusy: (membershipId: string) => busyIds.has(membershipId),
    act,
    approve: (membershipId: string) => act(membershipId, () => approveMember(orgId, membershipId)),
    reject: (membershipId: string) => act(membershipId, () => rejectMember(orgId, membershipId)),
  };
}
