import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

/** A page's own form in a panel of its own under the header. */
export function PageFormPanel({ id, children }: { id: string; children: ReactNode }) {
  return (
    <div id={id} className="panel page-form">
      <div className="panel-b">
        <div className="form">{children}</div>
      </div>
    </div>
  );
}

/**
 * The failure line and the one button that sends the form: it reads
 * "Creating…" and is disabled while sending. Enter in a field sends nothing.
 */
export function SendRow(props: {
  error: string;
  sending: boolean;
  label: string;
  onSend: () => void;
}) {
  const { t } = useTranslation();
  return (
    <>
      {props.error !== '' && (
        <div className="form-err" role="alert">
          {props.error}
        </div>
      )}
      <div className="form-actions">
        <button type="button" className="btn" disabled={props.sending} onClick={props.onSend}>
          {props.sending ? t('createClan.creating') : props.label}
        </button>
      </div>
    </>
  );
}
