// The dry run's reply as the import dialog shows it: errors first, by line
// and column, then the entries that would be added or merged, by line.
import type { ImportLine, ImportReport } from '../../api';
import { decimalText, readDecimal } from './amount';

export type ImportRow =
  | { kind: 'error'; line: number; column: string; message: string }
  | { kind: 'entry'; line: number; entry: ImportLine };

const byLine = (a: { line: number }, b: { line: number }) => a.line - b.line;

export function importRows(report: ImportReport): ImportRow[] {
  const errors = report.errors
    .map((e) => ({
      kind: 'error' as const,
      line: e.line,
      column: e.column ?? '',
      message: e.message,
    }))
    .sort((a, b) => byLine(a, b) || a.column.localeCompare(b.column));
  const entries = report.lines
    .map((entry) => ({ kind: 'entry' as const, line: entry.line, entry }))
    .sort(byLine);
  return [...errors, ...entries];
}

/** The lines an import would write, or none while any line is refused. */
export function importableCount(report: ImportReport): number {
  return report.errors.length === 0 ? report.lines.length : 0;
}

/** An entry's amount in its unit: SCU, else cSCU, else units (`unitsWord`); "" for none. */
export function importAmount(entry: ImportLine, unitsWord: string): string {
  const shown = (value: unknown, unit: string) => {
    const n = readDecimal(value);
    return Number.isNaN(n) ? '' : `${decimalText(n)} ${unit}`;
  };
  if (entry.scu !== null && entry.scu !== undefined) return shown(entry.scu, 'SCU');
  if (entry.cscu !== null && entry.cscu !== undefined) return shown(entry.cscu, 'cSCU');
  if (entry.quantity !== null && entry.quantity !== undefined) {
    return shown(entry.quantity, unitsWord);
  }
  return '';
}
