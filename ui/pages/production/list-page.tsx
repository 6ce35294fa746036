import { useCallback, useEffect, useRef, type ReactNode, type Ref } from 'react';
import { useTranslation } from 'react-i18next';
import type { PageForm } from './use-page-form';

export type LoadStatus = 'loading' | 'ready' | 'error';

/**
 * The body of a list page by load state: the loading line, the plain "Retry"
 * text, a panel with the empty text, or a panel with the table.
 */
export function ListBody(props: {
  status: LoadStatus;
  count: number;
  emptyText: string;
  panel?: Ref<HTMLDivElement>;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  if (props.status === 'loading') return <div className="mono dim">{t('common.loading')}</div>;
  if (props.status === 'error') return <div className="form-err">{t('common.retry')}</div>;
  return (
    <div ref={props.panel} className="panel list-panel" tabIndex={-1}>
      {props.count === 0 ? <div className="section-pad">{props.emptyText}</div> : props.children}
    </div>
  );
}

/**
 * Keeps a keyboard user in place across the reload after a row action: the
 * loading line takes the table's place, so once the list is back the row
 * acted on (found by its `data-row`) gets the focus again, on its first
 * button, else the panel. Only when the focus was still in the list.
 */
export function useFocusAfterReload(status: LoadStatus) {
  const panel = useRef<HTMLDivElement>(null);
  const pending = useRef<string | null>(null);

  useEffect(() => {
    if (status !== 'ready' || pending.current === null) return;
    const rowId = pending.current;
    pending.current = null;
    const rows = panel.current?.querySelectorAll<HTMLElement>('tr[data-row]') ?? [];
    const row = Array.from(rows).find((r) => r.dataset.row === rowId);
    (row?.querySelector<HTMLElement>('button') ?? panel.current)?.focus();
  }, [status]);

  const remember = useCallback((rowId: string) => {
    const focused = document.activeElement;
    const inList = focused === document.body || !!panel.current?.contains(focused);
    pending.current = inList ? rowId : null;
  }, []);

  return { panel, remember };
}

/** A list page's table: one header row, then the rows given. */
export function ListTable({
  headers,
  children,
}: {
  headers: readonly string[];
  children: ReactNode;
}) {
  return (
    <table className="mtable list-table">
      <thead>
        <tr>
          {headers.map((header, index) => (
            <th key={`${index}-${header}`}>{header}</th>
          ))}
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}

/** The header button that opens the page's form ("+ …") and closes it ("Cancel"). */
export function FormToggle({ form, openLabel }: { form: PageForm; openLabel: string }) {
  const { t } = useTranslation();
  const open = form.openForm !== null;
  return (
    <button
      ref={form.toggleButton}
      type="button"
      className={open ? 'btn btn-ghost btn-sm' : 'btn btn-sm'}
      aria-expanded={open}
      aria-controls={open ? form.elementId : undefined}
      onClick={form.toggle}
    >
      {open ? t('workspace.cancel') : `+ ${openLabel}`}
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
