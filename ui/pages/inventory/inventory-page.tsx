import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import type { StockRow } from '../../api';
import { useCurrentClan } from '../../frame/current-membership';
import { rowHistoryHref } from '../history/history-filters';
import { DeleteDialog } from './delete-dialog';
import { ImportDialog } from './import-dialog';
import { InventoryFilterBar } from './inventory-filter-bar';
import {
  DEFAULT_FILTERS,
  locationChoices,
  ownerChoices,
  type InventoryFilters,
} from './inventory-filters';
import { InventoryTable } from './inventory-table';
import {
  filterInventory,
  indexInventory,
  visibleNodes,
  type InventoryNode,
} from './inventory-tree';
import { saveTextFile } from './save-text-file';
import { stockCsv, stockCsvFileName } from './stock-csv';
import { StockDialog } from './stock-dialog';
import {
  canEditStock,
  mayProposeTransfer,
  ownMembershipId,
  selectedRow,
} from './stock-permissions';
import { TransferDialog } from './transfer-dialog';
import { useInventoryData } from './use-inventory-data';

/** A status-line message: a catalogue key (so it follows the language) or a literal text. */
type StatusMessage = { key: string } | { text: string };

type OpenDialog =
  | { kind: 'add' }
  | { kind: 'edit'; row: StockRow }
  | { kind: 'transfer'; row: StockRow }
  | { kind: 'delete'; row: StockRow }
  | { kind: 'import' };

/** The clan's material stock as a filtered, grouped tree, with the dialogs that change it. */
export function InventoryPage() {
  const { t, i18n } = useTranslation();
  const { orgId, user, membership, isManager } = useCurrentClan();
  const navigate = useNavigate();
  const [message, setMessage] = useState<StatusMessage | null>(null);
  const [filters, setFilters] = useState<InventoryFilters>(DEFAULT_FILTERS);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [selection, setSelection] = useState<string | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const onLoadFailed = useCallback(() => setMessage({ key: 'common.retry' }), []);
  const { rows, materials, locations, members, loading, reload } = useInventoryData(
    orgId,
    onLoadFailed,
  );

  const clanName = membership?.name ?? 'Clan';
  const mayEdit = canEditStock(isManager, membership);
  const language = i18n.language;
  const collator = useMemo(() => new Intl.Collator(language), [language]);

  // Grouped and sorted once per load, clan and language; a filter change only
  // picks the passing rows and redoes the totals of the groups that lost some.
  const index = useMemo(() => indexInventory(rows, clanName, collator), [rows, clanName, collator]);
  const { rows: filtered, tree } = useMemo(() => filterInventory(index, filters), [index, filters]);
  const visible = useMemo(() => visibleNodes(tree, expanded), [tree, expanded]);
  const locationList = useMemo(
    () => locationChoices(rows, locations, collator),
    [rows, locations, collator],
  );
  const ownerList = useMemo(
    () => ownerChoices(rows, clanName, collator),
    [rows, clanName, collator],
  );

  const toggle = useCallback((key: string) => {
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  }, []);

  const openEdit = useCallback(
    (node: InventoryNode) => {
      if (mayEdit && node.row) setDialog({ kind: 'edit', row: node.row });
    },
    [mayEdit],
  );

  const withSelectedRow = (open: (row: StockRow) => void) => {
    const picked = selectedRow(selection, rows);
    if ('row' in picked) open(picked.row);
    else setMessage({ key: picked.messageKey });
  };

  const startTransfer = () =>
    withSelectedRow((row) => {
      if (mayProposeTransfer(row, ownMembershipId(user, members), isManager)) {
        setDialog({ kind: 'transfer', row });
      } else setMessage({ key: 'inv.onlyOwnerTransfers' });
    });

  // The rows the filters show, in the service's stock.csv layout.
  const exportCsv = async () => {
    try {
      const saved = await saveTextFile(
        stockCsvFileName(clanName, new Date()),
        stockCsv(filtered),
        'text/csv;charset=utf-8',
      );
      if (saved.saved && saved.path)
        setMessage({ text: t('inv.exportSaved', { path: saved.path }) });
    } catch (failure) {
      const reason = failure instanceof Error ? failure.message : String(failure);
      setMessage({ text: `⚠ ${t('inv.exportFailed', { message: reason })}` });
    }
  };

  const close = () => setDialog(null);
  const savedAndReload = (key: string) => {
    setDialog(null);
    setMessage({ key });
    void reload();
  };

  let body;
  if (loading) body = <div className="mono dim">{t('common.loading')}</div>;
  else if (tree.length === 0) {
    body = (
      <div className="panel">
        <div className="panel-b section-pad">{t('inv.empty')}</div>
      </div>
    );
  } else {
    body = (
      <div className="panel">
        <InventoryTable
          nodes={visible}
          expanded={expanded}
          selection={selection}
          onSelect={setSelection}
          onToggle={toggle}
          onOpen={openEdit}
        />
      </div>
    );
  }

  let status;
  if (message === null) {
    status = t('inv.statusCount', {
      shown: filtered.length,
      total: rows.length,
      groups: tree.length,
    });
  } else if ('key' in message) status = t(message.key);
  else status = message.text;
  const retry = message !== null && 'key' in message && message.key === 'common.retry';

  return (
    <div className="inventory">
      <div className="page-h">
        <h1>{t('inv.title')}</h1>
        <span className="meta">// {rows.length}</span>
      </div>
      <div className="inv-toolbar">
        <InventoryFilterBar
          filters={filters}
          locationChoices={locationList}
          ownerChoices={ownerList}
          onChange={setFilters}
        />
        <div className="inv-row actions">
          {mayEdit && (
            <>
              <button
                type="button"
                className="btn btn-sm"
                onClick={() => setDialog({ kind: 'add' })}
              >
                {`+ ${t('inv.addBtn')}`}
              </button>
              <button
                type="button"
                className="btn btn-ghost btn-sm"
                onClick={() => withSelectedRow((row) => setDialog({ kind: 'edit', row }))}
              >
                {t('common.edit')}
              </button>
              <button type="button" className="btn btn-ghost btn-sm" onClick={startTransfer}>
                {t('inv.transferBtn2')}
              </button>
              <button
                type="button"
                className="btn btn-ghost btn-sm danger"
                onClick={() => withSelectedRow((row) => setDialog({ kind: 'delete', row }))}
              >
                {t('common.delete')}
              </button>
            </>
          )}
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            onClick={() => withSelectedRow((row) => void navigate(rowHistoryHref(orgId, row)))}
          >
            {t('inv.historyBtn')}
          </button>
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => void exportCsv()}>
            {t('inv.exportCsv')}
          </button>
          {mayEdit && (
            <button
              type="button"
              className="btn btn-ghost btn-sm"
              onClick={() => setDialog({ kind: 'import' })}
            >
              {t('inv.importCsv')}
            </button>
          )}
          {/* Last, so Tab from the toolbar goes on into the table. */}
          {mayEdit && (
            <button
              type="button"
              className="btn btn-ghost btn-sm"
              onClick={() => setExpanded(new Set())}
            >
              {t('inv.collapse')}
            </button>
          )}
        </div>
      </div>
      {body}
      <div className={retry ? 'inv-status mono form-err' : 'inv-status mono dim'} role="status">
        {status}
      </div>
      {(dialog?.kind === 'add' || dialog?.kind === 'edit') && (
        <StockDialog
          orgId={orgId}
          mode={dialog.kind}
          row={dialog.kind === 'edit' ? dialog.row : undefined}
          materials={materials}
          locations={locations}
          members={members}
          clanName={clanName}
          onClose={close}
          onSaved={savedAndReload}
        />
      )}
      {dialog?.kind === 'transfer' && (
        <TransferDialog
          orgId={orgId}
          row={dialog.row}
          members={members}
          locations={locations}
          clanName={clanName}
          ownMembershipId={ownMembershipId(user, members)}
          onClose={close}
          onSaved={(key) => {
            setDialog(null);
            setMessage({ key });
          }}
        />
      )}
      {dialog?.kind === 'import' && (
        <ImportDialog
          orgId={orgId}
          clanName={clanName}
          onClose={close}
          onImported={(count) => {
            setDialog(null);
            setMessage({ text: t('imp.imported', { count }) });
            void reload();
          }}
        />
      )}
      {dialog?.kind === 'delete' && (
        <DeleteDialog
          orgId={orgId}
          row={dialog.row}
          onClose={close}
          onDeleted={() => {
            setSelection(null);
            savedAndReload('inv.deleted');
          }}
          onFailed={(text) => setMessage({ text })}
        />
      )}
    </div>
  );
}
