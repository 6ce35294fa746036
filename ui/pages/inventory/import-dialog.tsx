import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText, importStockCsv } from '../../api';
import type { ImportReport } from '../../api';
import { Modal } from '../../theme/modal';
import { ListTable } from '../production/list-page';
import { importAmount, importableCount, importRows } from './import-report';

type Step =
  | { kind: 'pick' }
  | { kind: 'checking' }
  | { kind: 'checked'; csv: string; report: ImportReport }
  | { kind: 'importing'; csv: string; report: ImportReport };

function ReportTable({ report, clanName }: { report: ImportReport; clanName: string }) {
  const { t } = useTranslation();
  return (
    <div className="import-report">
      <ListTable headers={[t('imp.line'), t('imp.column'), t('imp.result'), t('inventory.item')]}>
        {importRows(report).map((row) =>
          row.kind === 'error' ? (
            <tr key={`e-${row.line}-${row.column}-${row.message}`} className="import-error">
              <td className="mono">{row.line}</td>
              <td className="mono">{row.column || '—'}</td>
              <td className="form-err" colSpan={2}>
                {row.message}
              </td>
            </tr>
          ) : (
            <tr key={`l-${row.line}`}>
              <td className="mono">{row.line}</td>
              <td className="mono">—</td>
              <td>{t(row.entry.action === 'merge' ? 'imp.merge' : 'imp.add')}</td>
              <td>
                {[
                  row.entry.item_name,
                  row.entry.owner_type === 'org' ? clanName : (row.entry.owner_name ?? '—'),
                  `Q ${row.entry.quality}`,
                  importAmount(row.entry, t('inv.units')),
                  row.entry.location_name ?? '',
                ]
                  .filter((part) => part !== '')
                  .join(' · ')}
              </td>
            </tr>
          ),
        )}
      </ListTable>
    </div>
  );
}

/**
 * Import of a CSV file: the file is checked by a dry run whose table shows
 * every refused line first; only a file without errors can then be imported,
 * all lines at once. A refusal leaves the stock and the dialog's file as they were.
 */
export function ImportDialog(props: {
  orgId: string;
  clanName: string;
  onClose: () => void;
  onImported: (count: number) => void;
}) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>({ kind: 'pick' });
  const [failure, setFailure] = useState('');

  const check = async (file: File | undefined) => {
    if (!file) return;
    setFailure('');
    let csv: string;
    try {
      csv = await file.text();
    } catch {
      setFailure(t('imp.unreadable'));
      return;
    }
    setStep({ kind: 'checking' });
    try {
      const { body } = await importStockCsv(props.orgId, csv, true);
      setStep({ kind: 'checked', csv, report: body });
      if (body.errors.length === 0 && body.lines.length === 0) setFailure(t('imp.noLines'));
    } catch (error) {
      setStep({ kind: 'pick' });
      setFailure(t('imp.refused', { message: failureText(error) }));
    }
  };

  const apply = async () => {
    if (step.kind !== 'checked') return;
    setFailure('');
    setStep({ ...step, kind: 'importing' });
    try {
      const { body } = await importStockCsv(props.orgId, step.csv, false);
      if (body.applied) {
        props.onImported(body.lines.length);
        return;
      }
      // The stock changed since the dry run and a line no longer passes.
      setStep({ kind: 'checked', csv: step.csv, report: body });
    } catch (error) {
      setStep({ ...step, kind: 'checked' });
      setFailure(t('imp.refused', { message: failureText(error) }));
    }
  };

  const report = step.kind === 'checked' || step.kind === 'importing' ? step.report : null;
  const count = report ? importableCount(report) : 0;
  let summary = '';
  if (step.kind === 'checking') summary = t('imp.checking');
  else if (report && report.errors.length > 0) {
    summary = t('imp.errorsFound', { count: new Set(report.errors.map((e) => e.line)).size });
  } else if (count > 0) summary = t('imp.ready', { count });

  return (
    <Modal title={t('imp.title')} onClose={props.onClose} maxWidth={760}>
      <div className="form import-form">
        <p className="dim">{t('imp.hint')}</p>
        <label className="ifield">
          <span>{t('imp.file')}</span>
          <input
            type="file"
            accept=".csv,text/csv"
            disabled={step.kind === 'checking' || step.kind === 'importing'}
            onChange={(e) => void check(e.target.files?.[0])}
          />
        </label>
        {summary !== '' && (
          <div
            className={report && report.errors.length > 0 ? 'form-err' : 'mono dim'}
            role="status"
          >
            {summary}
          </div>
        )}
        {report && (report.errors.length > 0 || report.lines.length > 0) && (
          <ReportTable report={report} clanName={props.clanName} />
        )}
        {failure !== '' && (
          <div className="form-err" role="alert">
            {failure}
          </div>
        )}
        <div className="form-actions">
          <button type="button" className="btn btn-ghost" onClick={props.onClose}>
            {t('workspace.cancel')}
          </button>
          <button
            type="button"
            className="btn"
            disabled={count === 0 || step.kind !== 'checked'}
            onClick={() => void apply()}
          >
            {step.kind === 'importing' ? t('imp.importing') : t('imp.submit', { count })}
          </button>
        </div>
      </div>
    </Modal>
  );
}
