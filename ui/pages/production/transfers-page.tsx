import { useCallback, useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { acceptTransfer, listMembers, listTransfers, rejectTransfer } from '../../api';
import type { Member, Transfer } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../clans/page-header';
import { useLatestLoad } from '../clans/use-latest-load';
import {
  actThenReload,
  FormToggle,
  ListBody,
  useFocusAfterReload,
  type LoadStatus,
} from './list-page';
import { TransferProposalForm } from './transfer-proposal-form';
import { TransferTable } from './transfer-table';
import { clanLabel } from './transfer-text';
import { usePageForm } from './use-page-form';

/**
 * The clan's transfers: the list, the proposal form, and Accept and Reject
 * for every user on what is still proposed. The service decides who may
 * settle; a refusal changes nothing on the page.
 */
export function TransfersPage() {
  const { t } = useTranslation();
  const { orgId, membership } = useCurrentClan();
  const [transfers, setTransfers] = useState<Transfer[]>([]);
  const [members, setMembers] = useState<Member[]>([]);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const { openForm, toggle, finish, toggleButton } = usePageForm();
  const formId = useId();
  const runLoad = useLatestLoad();
  const clanName = clanLabel(membership);

  const load = useCallback(
    () =>
      runLoad(async (isCurrent) => {
        if (!orgId) return;
        setStatus('loading');
        try {
          const [transferReply, memberReply] = await Promise.all([
            listTransfers(orgId),
            listMembers(orgId).catch(() => ({ members: [] as Member[] })),
          ]);
          if (!isCurrent()) return;
          setTransfers(transferReply.transfers);
          setMembers(memberReply.members);
          setStatus('ready');
        } catch {
          if (isCurrent()) setStatus('error');
        }
      }),
    [orgId, runLoad],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const { panel, remember } = useFocusAfterReload(status);
  const act = (rowId: string, request: () => Promise<void>) =>
    actThenReload(request, () => {
      remember(rowId);
      void load();
    });

  return (
    <>
      <PageHeader
        title={t('nav.transfers')}
        meta={transfers.length}
        action={
          <FormToggle
            open={openForm !== null}
            controls={formId}
            openLabel={t('transfers.propose')}
            onToggle={toggle}
            button={toggleButton}
          />
        }
      />
      {openForm !== null && (
        <TransferProposalForm
          key={openForm}
          id={formId}
          orgId={orgId}
          clanName={clanName}
          members={members}
          onProposed={() => {
            finish(openForm, formId);
            void load();
          }}
        />
      )}
      <ListBody
        panel={panel}
        status={status}
        count={transfers.length}
        emptyText={t('transfers.empty')}
      >
        <TransferTable
          transfers={transfers}
          clanName={clanName}
          onAccept={(transfer) => void act(transfer.id, () => acceptTransfer(orgId, transfer.id))}
          onReject={(transfer) => void act(transfer.id, () => rejectTransfer(orgId, transfer.id))}
        />
      </ListBody>
    </>
  );
}
