import { useTranslation } from 'react-i18next';
import { deleteStock, failureText } from '../../api';
import type { StockRow } from '../../api';
import { Modal } from '../../theme/modal';
import { capitalizeName } from './stock-text';

export interface DeleteDialogProps {
  orgId: string;
  row: StockRow;
  onClose: () => void;
  onDeleted: () => void;
  /** Called with the text to show behind the dialog, which stays open. */
  onFailed: (text: string) => void;
}

/** Asks before deleting a stock entry; the request goes out at once, without a busy state. */
export function DeleteDialog({ orgId, row, onClose, onDeleted, onFailed }: DeleteDialogProps) {
  const { t } = useTranslation();

  const confirm = async () => {
    try {
      await deleteStock(orgId, row.id);
    } catch (failure) {
      onFailed(`⚠ ${failureText(failure)}`);
      return;
    }
    onDeleted();
  };

  return (
    <Modal title={t('inv.delTitle')} onClose={onClose} maxWidth={400}>
      <div className="form">
        <p>{t('inv.delConfirm', { name: capitalizeName(row.item_name) })}</p>
        <div className="form-actions">
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            {t('workspace.cancel')}
          </button>
          <button type="button" className="btn btn-ghost danger" onClick={() => void confirm()}>
            {t('common.delete')}
          </button>
        </div>
      </div>
    </Modal>
  );
}
