import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export type LoadStatus = 'loading' | 'ready' | 'error';

/**
 * The body of a list page by load state: the loading line, the plain "Retry"
 * text, a panel with the empty text, or a panel with the table.
 */
export function ListBody(props: {
  status: LoadStatus;
  count: number;
  emptyText: string;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  if (props.status === 'loading') return <div className="mono dim">{t('common.loading')}</div>;
  if (props.status === 'error') return <div className="form-err">{t('common.retry')}</div>;
  if (props.count === 0) {
    return (
      <div className="panel">
        <div className="section-pad">{props.emptyText}</div>
      </div>
    );
  }
  return <div className="panel">{props.children}</div>;
}

/** The header button that opens the page's form ("+ …") and closes it ("Cancel"). */
export function FormToggle(props: {
  open: boolean;
  controls: string;
  openLabel: string;
  onToggle: () => void;
}) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      className={props.open ? 'btn btn-ghost btn-sm' : 'btn btn-sm'}
      aria-expanded={props.open}
      aria-controls={props.open ? props.controls : undefined}
      onClick={props.onToggle}
    >
      {props.open ? t('workspace.cancel') : `+ ${props.openLabel}`}
    </button>
  );
}

/** Runs a row action: success reloads the list; a refusal or failure changes nothing. */
export async function actThenReload(request: () => Promise<void>, reload: () => void) {
  try {
    await request();
  } catch {
    return;
  }
  reload();
}
