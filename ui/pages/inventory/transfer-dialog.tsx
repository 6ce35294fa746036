import { useId, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText, proposeTransfer } from '../../api';
import type { Location, Member, StockRow } from '../../api';
import { Modal } from '../../theme/modal';
import { formatAmount } from './amount';
import { isGem, materialTypeLabel } from './material-types';
import { capitalizeName, ownerLabel } from './stock-text';
import { LocationOptions, OwnerOptions } from './suggestion-lists';
import {
  availableAmount,
  transferBody,
  transferFormError,
  transferSourceError,
  type TransferFields,
} from './transfer-form';
import { FormFooter } from './form-footer';

export interface TransferDialogProps {
  orgId: string;
  row: StockRow;
  /** Active members only. */
  members: readonly Member[];
  locations: readonly Location[];
  clanName: string;
  /** The signed-in user's membership id in the clan, when they are an active member. */
  ownMembershipId: string | undefined;
  onClose: () => void;
  /** Called with the translation key of the outcome message. */
  onSaved: (messageKey: string) => void;
}

/** Proposes moving (part of) one stock entry to another owner or location. */
export function TransferDialog(props: TransferDialogProps) {
  const { orgId, row, members, locations, clanName, ownMembershipId, onClose, onSaved } = props;
  const { t } = useTranslation();
  const ids = useId();
  const [fields, setFields] = useState<TransferFields>({ amount: '', owner: '', location: '' });
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  // Said at once, and nothing is sent: the service would not move this entry.
  const sourceError = transferSourceError(row, ownMembershipId);

  const unit = isGem(row.material_type) ? t('inv.units') : 'SCU';
  const max = formatAmount(availableAmount(row));
  const origin = [
    `${t('inv.origin')}:  ${capitalizeName(row.item_name)}   (${t('inventory.quality').toLowerCase()} ` +
      `${row.quality ?? 0} · ${materialTypeLabel(row.material_type)})`,
    `${t('inv.available')}:  ${max} ${unit}`,
    `${t('inv.currentOwner')}:  ${ownerLabel(row, clanName) || '—'}`,
    `${t('inv.currentLoc')}:  ${row.location_name ?? '—'}`,
  ].join('\n');

  const set = (name: keyof TransferFields) => (value: string) =>
    setFields((f) => ({ ...f, [name]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || sourceError) return;
    const failed = transferFormError(fields, row, clanName, members);
    if (failed) {
      setError(t(failed.key, { max, unit }));
      return;
    }
    setError('');
    setBusy(true);
    try {
      await proposeTransfer(orgId, transferBody(fields, row, clanName, members));
    } catch (failure) {
      setError(`⚠ ${failureText(failure)}`);
      setBusy(false);
      return;
    }
    onSaved('inv.transferProposed');
  };

  const field = (name: string) => `${ids}-${name}`;

  return (
    <Modal title={t('inv.transferTitle')} onClose={onClose} maxWidth={480}>
      <form className="form inv-form" noValidate onSubmit={submit}>
        <pre className="t-origen">{origin}</pre>
        <div className="form-row">
          <label htmlFor={field('amount')}>{t('inv.tCant', { unit, max })}</label>
          <input
            id={field('amount')}
            type="number"
            autoFocus
            value={fields.amount}
            onChange={(e) => set('amount')(e.target.value)}
          />
        </div>
        <div className="form-row">
          <label htmlFor={field('owner')}>{t('inv.tNewOwner')}</label>
          <input
            id={field('owner')}
            list={field('owners')}
            autoComplete="off"
            value={fields.owner}
            onChange={(e) => set('owner')(e.target.value)}
          />
          <OwnerOptions id={field('owners')} clanName={clanName} members={members} />
        </div>
        <div className="form-row">
          <label htmlFor={field('location')}>{t('inv.tNewLoc')}</label>
          <input
            id={field('location')}
            list={field('locations')}
            autoComplete="off"
            value={fields.location}
            onChange={(e) => set('location')(e.target.value)}
          />
          <LocationOptions id={field('locations')} locations={locations} />
          <div className="hint">{t('inv.transferHint')}</div>
        </div>
        <FormFooter
          error={sourceError ? t(sourceError.key) : error}
          busy={busy}
          blocked={sourceError !== null}
          submitLabel={t('inv.transferBtn')}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
