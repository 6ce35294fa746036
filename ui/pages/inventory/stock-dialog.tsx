import { useId, useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { addStock, failureText, updateStock } from '../../api';
import type { Location, Material, Member, StockRow } from '../../api';
import { Modal } from '../../theme/modal';
import { LocationOptions, OwnerOptions } from './suggestion-lists';
import { materialTypeLabel } from './material-types';
import { readRememberedPlace, writeRememberedPlace } from './remembered-place';
import {
  emptyStockFields,
  rowStockFields,
  stockFormError,
  stockFormRules,
  stockWriteBody,
  typeCscu,
  typeScu,
  type StockFormFields,
} from './stock-form';
import { FormFooter } from './form-footer';

export interface StockDialogProps {
  orgId: string;
  mode: 'add' | 'edit';
  /** The row being edited; only in edit mode. */
  row?: StockRow;
  materials: readonly Material[];
  locations: readonly Location[];
  /** Active members only. */
  members: readonly Member[];
  clanName: string;
  onClose: () => void;
  /** Called with the translation key of the outcome message. */
  onSaved: (messageKey: string) => void;
}

/** Adds a stock entry, or edits one, after checking its fields in a fixed order. */
export function StockDialog(props: StockDialogProps) {
  const { orgId, mode, row, materials, locations, members, clanName, onClose, onSaved } = props;
  const { t } = useTranslation();
  const ids = useId();
  const adding = mode === 'add' || !row;
  const [remembered] = useState(() => (adding ? readRememberedPlace() : null));
  const [fields, setFields] = useState<StockFormFields>(() =>
    adding ? emptyStockFields(remembered) : rowStockFields(row, clanName),
  );
  const [remember, setRemember] = useState(remembered !== null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const rules = useMemo(() => stockFormRules(fields.name, materials), [fields.name, materials]);

  const set = (name: keyof StockFormFields) => (value: string) =>
    setFields((f) => ({ ...f, [name]: value }));

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const failed = stockFormError(fields, rules, clanName, members);
    if (failed) {
      setError(t(failed));
      return;
    }
    setError('');
    setBusy(true);
    const body = stockWriteBody(fields, rules, clanName, members);
    let message: string;
    try {
      if (adding) {
        const reply = await addStock(orgId, body);
        writeRememberedPlace(remember ? { ubic: fields.location, prop: fields.owner } : null);
        message = reply?.merged ? 'inv.merged' : 'inv.added';
      } else {
        await updateStock(orgId, row.id, body);
        message = 'inv.updated';
      }
    } catch (failure) {
      setError(`⚠ ${failureText(failure)}`);
      setBusy(false);
      return;
    }
    onSaved(message);
  };

  const star = ' *';
  const field = (name: string) => `${ids}-${name}`;

  return (
    <Modal title={t(adding ? 'inv.addTitle' : 'inv.editTitle')} onClose={onClose} maxWidth={480}>
      <form className="form inv-form" noValidate onSubmit={save}>
        <div className="legend">{t('inv.legend')}</div>
        <div className="form-row">
          <label htmlFor={field('name')}>{t('inv.fName') + star}</label>
          <input
            id={field('name')}
            list={field('materials')}
            placeholder={t('inv.typeToFilter')}
            autoComplete="off"
            autoFocus={adding}
            value={fields.name}
            onChange={(e) => set('name')(e.target.value)}
          />
          <datalist id={field('materials')}>
            {materials.map((m) => (
              <option key={m.id} value={m.name} />
            ))}
          </datalist>
        </div>
        <div className="form-row">
          <label htmlFor={field('type')}>{t('inv.fTipo')}</label>
          <input id={field('type')} readOnly tabIndex={-1} value={materialTypeLabel(rules.type)} />
        </div>
        <div className="form-row" data-off={rules.qualityApplies ? undefined : ''}>
          <label htmlFor={field('quality')}>{t('inv.fCalidad') + star}</label>
          <input
            id={field('quality')}
            type="number"
            min={0}
            max={1000}
            step={1}
            disabled={!rules.qualityApplies}
            value={rules.qualityApplies ? fields.quality : '0'}
            onChange={(e) => set('quality')(e.target.value)}
          />
        </div>
        {rules.gem ? (
          <div className="form-row">
            <label htmlFor={field('quantity')}>{t('inv.fCantidad') + star}</label>
            <input
              id={field('quantity')}
              type="number"
              value={fields.quantity}
              onChange={(e) => set('quantity')(e.target.value)}
            />
          </div>
        ) : (
          <>
            <div className="form-row">
              <label htmlFor={field('scu')}>{t('inv.fScu') + star}</label>
              <input
                id={field('scu')}
                type="number"
                step={0.01}
                value={fields.scu}
                onChange={(e) => setFields((f) => typeScu(f, e.target.value, rules.cscuApplies))}
              />
            </div>
            <div className="form-row" data-off={rules.cscuApplies ? undefined : ''}>
              <label htmlFor={field('cscu')}>
                {t('inv.fCscu') + (rules.cscuApplies ? star : '')}
              </label>
              <input
                id={field('cscu')}
                type="number"
                disabled={!rules.cscuApplies}
                value={rules.cscuApplies ? fields.cscu : ''}
                onChange={(e) => setFields((f) => typeCscu(f, e.target.value))}
              />
            </div>
          </>
        )}
        <div className="form-row">
          <label htmlFor={field('location')}>{t('inv.fUbic') + star}</label>
          <input
            id={field('location')}
            list={field('locations')}
            placeholder={t('inv.typeToFilter')}
            autoComplete="off"
            value={fields.location}
            onChange={(e) => set('location')(e.target.value)}
          />
          <LocationOptions id={field('locations')} locations={locations} />
        </div>
        <div className="form-row">
          <label htmlFor={field('owner')}>{t('inv.fProp') + star}</label>
          <input
            id={field('owner')}
            list={field('owners')}
            placeholder={t('inv.typeToFilter')}
            autoComplete="off"
            value={fields.owner}
            onChange={(e) => set('owner')(e.target.value)}
          />
          <OwnerOptions id={field('owners')} clanName={clanName} members={members} />
        </div>
        {adding && (
          <label className="check">
            <input
              type="checkbox"
              checked={remember}
              onChange={(e) => setRemember(e.target.checked)}
            />
            {t('inv.remember')}
          </label>
        )}
        <FormFooter
          error={error}
          busy={busy}
          submitLabel={t(adding ? 'inv.addBtn' : 'workspace.save')}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
