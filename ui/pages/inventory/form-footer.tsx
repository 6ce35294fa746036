import { useTranslation } from 'react-i18next';

export interface FormFooterProps {
  error: string;
  busy: boolean;
  submitLabel: string;
  onCancel: () => void;
  /** The form cannot be sent at all (besides while busy). */
  blocked?: boolean;
}

/**
 * The failure line and the Cancel / submit pair that close the stock forms,
 * kept in view at the dialog's bottom edge while a tall form scrolls.
 */
export function FormFooter({ error, busy, submitLabel, onCancel, blocked }: FormFooterProps) {
  const { t } = useTranslation();
  return (
    <div className="form-foot">
      {error !== '' && (
        <div className="form-err" role="alert">
          {error}
        </div>
      )}
      <div className="form-actions">
        <button type="button" className="btn btn-ghost" onClick={onCancel}>
          {t('workspace.cancel')}
        </button>
        <button type="submit" className="btn" disabled={busy || blocked}>
          {busy ? '…' : submitLabel}
        </button>
      </div>
    </div>
  );
}
