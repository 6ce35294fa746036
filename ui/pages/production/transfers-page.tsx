import { useTranslation } from 'react-i18next';
import { acceptTransfer, listMembers, listTransfers, rejectTransfer } from '../../api';
import type { Member, Transfer } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../page-header';
import { FormToggle, ListBody } from './list-page';
import { TransferProposalForm } from './transfer-proposal-form';
import { TransferTable } from './transfer-table';
import { clanLabel } from './transfer-text';
import { useClanList } from './use-clan-list';
import { usePageForm } from './use-page-form';

interface TransfersAndMembers {
  transfers: Transfer[];
  /** Every member, pending ones included; empty when their request failed. */
  members: Member[];
}

const fetchTransfers = async (orgId: string): Promise<TransfersAndMembers> => {
  const [transferReply, memberReply] = await Promise.all([
    listTransfers(orgId),
    listMembers(orgId).catch(() => ({ members: [] as Member[] })),
  ]);
  return { transfers: transferReply.transfers, members: memberReply.members };
};
const NOTHING: TransfersAndMembers = { transfers: [], members: [] };

/**
 * The clan's transfers: the list, the proposal form, and Accept and Reject
 * for every user on what is still proposed. The service decides who may
 * settle; a refusal changes nothing on the page.
 */
export function TransfersPage() {
  const { t } = useTranslation();
  const { orgId, membership } = useCurrentClan();
  const { value, status, load, act, panel } = useClanList(orgId, fetchTransfers, NOTHING);
  const form = usePageForm();
  const openForm = form.openForm;
  const clanName = clanLabel(membership);

  return (
    <>
      <PageHeader
        title={t('nav.transfers')}
        meta={value.transfers.length}
        action={<FormToggle form={form} openLabel={t('transfers.propose')} />}
      />
      {openForm !== null && (
        <TransferProposalForm
          key={openForm}
          id={form.elementId}
          orgId={orgId}
          clanName={clanName}
          members={value.members}
          onProposed={() => {
            form.finish(openForm);
            void load();
          }}
        />
      )}
      <ListBody
        panel={panel}
        status={status}
        count={value.transfers.length}
        emptyText={t('transfers.empty')}
      >
        <TransferTable
          transfers={value.transfers}
          clanName={clanName}
          onAccept={(transfer) => act(transfer.id, () => acceptTransfer(orgId, transfer.id))}
          onReject={(transfer) => act(transfer.id, () => rejectTransfer(orgId, transfer.id))}
        />
      </ListBody>
    </>
  );
}
