import { useState } from 'react';
import { approveMember, rejectMember } from '../../api';

/**
 * One member action at a time per row: the row is busy while its request runs,
 * and the list reloads only when the request succeeded; a failure changes nothing.
 */
export function useMemberActions(orgId: string, reload: () => void) {
  const [busyId, setBusyId] = useState<string | null>(null);

  const act = async (membershipId: string, request: () => Promise<void>, after?: () => void) => {
    setBusyId(membershipId);
    try {
      await request();
    } catch {
      return;
    } finally {
      setBusyId(null);
    }
    after?.();
    reload();
  };

  return {
    busyId,
    act,
    approve: (membershipId: string) => act(membershipId, () => approveMember(orgId, membershipId)),
    reject: (membershipId: string) => act(membershipId, () => rejectMember(orgId, membershipId)),
  };
}
