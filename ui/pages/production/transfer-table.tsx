import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import type { Transfer } from '../../api/records';
import { TRANSFER_STATUS_COLOURS } from './status-badge';
import { StatusBadge } from './status-badge-view';
import { ActionPair, NoAction } from './action-pair';
import { ListTable } from './list-page';
import { amountText, partyLabel } from './transfer-text';

/** The clan's transfers in reply order, with Accept and Reject on those still proposed. */
export function TransferTable(props: {
  transfers: readonly Transfer[];
  clanName: string;
  onAccept: (transfer: Transfer) => void;
  onReject: (transfer: Transfer) => void;
}) {
  const { t } = useTranslation();
  const ids = useId();
  return (
    <ListTable
      headers={[
        t('inventory.item'),
        t('transfers.from'),
        t('transfers.to'),
        t('inventory.qty'),
        'SCU',
        t('crafting.statusCol'),
        t('workspace.actions'),
      ]}
    >
      {props.transfers.map((transfer) => {
        // The buttons of a row name the goods they settle.
        const nameId = `${ids}-${transfer.id}`;
        return (
          <tr key={transfer.id} data-row={transfer.id}>
            <td id={nameId}>{transfer.item_name}</td>
            <td className="party">
              {partyLabel(transfer.from_owner_type, transfer.from_email, props.clanName)}
            </td>
            <td className="party">
              {partyLabel(transfer.to_owner_type, transfer.to_email, props.clanName)}
              {transfer.to_location ? (
                <span className="dim">{` · ${transfer.to_location}`}</span>
              ) : null}
            </td>
            <td className="mono">{amountText(transfer.quantity)}</td>
            <td className="mono">{amountText(transfer.scu)}</td>
            <td>
              <StatusBadge
                section="transfers"
                colours={TRANSFER_STATUS_COLOURS}
                status={transfer.status}
              />
            </td>
            <td>
              {transfer.status === 'proposed' ? (
                <ActionPair
                  describedBy={nameId}
                  first={t('transfers.accept')}
                  second={t('transfers.reject')}
                  onFirst={() => props.onAccept(transfer)}
                  onSecond={() => props.onReject(transfer)}
                />
              ) : (
                <NoAction />
              )}
            </td>
          </tr>
        );
      })}
    </ListTable>
  );
}
