import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import type { Blueprint } from '../../api';
import { useRowWindow, windowSegments, type RowSegment, type WindowOptions } from '../row-window';
import { mayTick, type MemberColumn } from './blueprint-rules';
import { matrixName, typeLabel } from './blueprint-text';
import { useColumnWindow } from './column-window';
import { movedCell, type CellPosition } from './grid-keys';

/** Result, Type, Size, Grade: the columns before the members'. */
const FIXED_COLUMNS = 4;
/** A member column's width, as the style sheet sets it. */
const MEMBER_WIDTH = 64;
/** Rows a PageUp or PageDown moves the focus by. */
const PAGE_ROWS = 10;
// Every row holds a box per member, so a matrix is windowed much sooner than
// the stock table, with narrower margins; wide clans are windowed sideways too.
// The first frame holds only what the measured view shows; the margins for
// scrolling follow in the next one.
const ROW_WINDOW: WindowOptions = { threshold: 50, overscan: 10, measureFirst: true };
const COLUMN_WINDOW: WindowOptions = { threshold: 24, overscan: 4, measureFirst: true };
const FIRST_FRAME: WindowOptions = { overscan: 0 };

/**
 * False until the first frame after the component appeared has been painted
 * and the browser has had a moment to spare.
 */
function useSettled(): boolean {
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let idle: number | undefined;
    const settle = () => setSettled(true);
    // The task after the next animation frame runs once that frame is painted.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        if (typeof requestIdleCallback === 'function') {
          idle = requestIdleCallback(settle, { timeout: 250 });
        } else settle();
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      if (idle !== undefined) cancelIdleCallback(idle);
    };
  }, []);
  return settled;
}

export interface BlueprintMatrixProps {
  /** The visible blueprints, in list order. */
  blueprints: readonly Blueprint[];
  columns: readonly MemberColumn[];
  ownId: string | undefined;
  isManager: boolean;
  onToggle: (blueprint: Blueprint, membershipId: string, owned: boolean) => void;
  onOpen: (blueprint: Blueprint) => void;
}

/**
 * The member columns in the page: runs of rendered columns, and gaps stood
 * in for by one empty cell of the same width, alike in every row.
 */
function memberCells(
  spans: readonly RowSegment[],
  cell: (index: number) => ReactNode,
  gap: (key: string, width: number) => ReactNode,
) {
  return spans.flatMap((span, position) =>
    'gap' in span
      ? [gap(`gap-${position}`, span.gap * MEMBER_WIDTH)]
      : Array.from({ length: span.end - span.start }, (_, offset) => cell(span.start + offset)),
  );
}

interface RowProps {
  blueprint: Blueprint;
  index: number;
  columns: readonly MemberColumn[];
  columnSpans: readonly RowSegment[];
  ownId: string | undefined;
  isManager: boolean;
  /** The column holding the grid's tab stop when it lies in this row, else -1. */
  activeCol: number;
  hasWord: string;
  onToggle: BlueprintMatrixProps['onToggle'];
  onOpen: BlueprintMatrixProps['onOpen'];
}

// Rows are memoised: a tick re-renders only its own row.
const BlueprintRow = memo(function BlueprintRow(props: RowProps) {
  const { blueprint, index, columns, columnSpans, ownId, isManager, activeCol, hasWord } = props;
  const { onToggle, onOpen } = props;
  const stop = (col: number) => (col === activeCol ? 0 : -1);
  const open = () => onOpen(blueprint);
  const fixed = (col: number, className: string | undefined, text: string, title?: string) => (
    <td
      className={className}
      role="gridcell"
      aria-colindex={col + 1}
      data-col={col}
      tabIndex={stop(col)}
      title={title}
      aria-haspopup="dialog"
      onClick={open}
    >
      {text}
    </td>
  );
  const text = (value: string | number | null | undefined) =>
    value === null || value === undefined ? '' : String(value);

  const box = (i: number) => {
    const { member, short } = columns[i];
    const col = FIXED_COLUMNS + i;
    const id = member.membership_id;
    const enabled = mayTick(id, ownId, isManager);
    const owned = blueprint.owners.includes(id);
    const tip = `${short} ${hasWord} "${blueprint.name}"`;
    return (
      // A disabled box cannot take the focus, so its cell takes it instead.
      <td
        key={id}
        className="bp-own"
        role="gridcell"
        aria-colindex={col + 1}
        data-col={col}
        tabIndex={enabled ? undefined : stop(col)}
      >
        <input
          type="checkbox"
          checked={owned}
          disabled={!enabled}
          title={tip}
          aria-label={tip}
          tabIndex={enabled ? stop(col) : undefined}
          onChange={() => onToggle(blueprint, id, !owned)}
        />
      </td>
    );
  };

  return (
    <tr className="irow leaf" aria-rowindex={index + 2} data-row={index}>
      {fixed(0, 'bp-name bp-pin', blueprint.name, blueprint.name)}
      {fixed(1, 'bp-type', typeLabel(blueprint.type))}
      {fixed(2, 'num', text(blueprint.size))}
      {fixed(3, 'num', text(blueprint.grade))}
      {memberCells(columnSpans, box, (key, width) => (
        <td key={key} className="bp-gap" aria-hidden="true" style={{ width }} />
      ))}
    </tr>
  );
});

/** The element that takes the focus for a cell: its enabled box, else the cell itself. */
function focusTarget(cell: HTMLElement): HTMLElement {
  return cell.querySelector<HTMLInputElement>('input:not(:disabled)') ?? cell;
}

/** Scrolls the matrix's own area so that `cell` shows clear of the sticky header and name column. */
function reveal(area: HTMLElement, cell: HTMLElement) {
  const box = area.getBoundingClientRect();
  const rect = cell.getBoundingClientRect();
  const header = area.querySelector('thead')?.getBoundingClientRect().height ?? 0;
  const pinned = cell.classList.contains('bp-pin')
    ? 0
    : (area.querySelector('th.bp-pin')?.getBoundingClientRect().width ?? 0);
  const top = box.top + area.clientTop + header;
  const bottom = box.top + area.clientTop + area.clientHeight;
  const left = box.left + area.clientLeft + pinned;
  const right = box.left + area.clientLeft + area.clientWidth;
  if (rect.top < top) area.scrollTop -= top - rect.top;
  else if (rect.bottom > bottom) area.scrollTop += rect.bottom - bottom;
  if (rect.left < left) area.scrollLeft -= left - rect.left;
  else if (rect.right > right) area.scrollLeft += rect.right - right;
}

/** Where an event inside the body happened: its row index and column. */
function cellOf(target: EventTarget): CellPosition | null {
  if (!(target instanceof Element)) return null;
  const cell = target.closest<HTMLElement>('td[data-col]');
  const row = cell?.closest<HTMLElement>('tr[data-row]');
  if (!cell || !row) return null;
  return { row: Number(row.dataset.row), col: Number(cell.dataset.col) };
}

/**
 * The ownership matrix: a keyboard grid (one tab stop; arrows, Home/End,
 * PageUp/PageDown move it; Enter or Space on the first four cells opens the
 * recipe, Space on a box ticks it). Long lists render only the rows near the
 * view, wide clans only the member columns near it; the cell with the focus
 * stays rendered.
 */
export function BlueprintMatrix(props: BlueprintMatrixProps) {
  const { blueprints, columns, ownId, isManager, onToggle, onOpen } = props;
  const { t } = useTranslation();
  const area = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  // The tab stop follows its blueprint when the filters change what is shown.
  const [active, setActive] = useState<{ id: string; col: number } | null>(null);
  const wantFocus = useRef(false);
  const colCount = FIXED_COLUMNS + columns.length;

  const activeRow = useMemo(() => {
    const row = active ? blueprints.findIndex((b) => b.id === active.id) : -1;
    return row < 0 ? 0 : row;
  }, [blueprints, active]);
  const activeCol = active ? Math.min(active.col, colCount - 1) : 0;

  const settled = useSettled();
  const rowView = useRowWindow(
    body,
    blueprints.length,
    settled ? ROW_WINDOW : { ...ROW_WINDOW, ...FIRST_FRAME },
  );
  const spans = windowSegments(blueprints.length, rowView, activeRow);
  const colView = useColumnWindow(
    area,
    `th[data-col="${FIXED_COLUMNS - 1}"]`,
    'th.bp-pin',
    columns.length,
    MEMBER_WIDTH,
    settled ? COLUMN_WINDOW : { ...COLUMN_WINDOW, ...FIRST_FRAME },
  );
  const colStart = colView.start;
  const colEnd = colView.end;
  const keepCol = activeCol - FIXED_COLUMNS;
  // One array for every row, so that the rows' memo holds while nothing moves sideways.
  const columnSpans = useMemo(
    () => windowSegments(columns.length, { start: colStart, end: colEnd }, keepCol),
    [columns.length, colStart, colEnd, keepCol],
  );
  const cellsPerRow =
    FIXED_COLUMNS +
    columnSpans.reduce((n, span) => n + ('gap' in span ? 1 : span.end - span.start), 0);

  useLayoutEffect(() => {
    if (!wantFocus.current) return;
    wantFocus.current = false;
    const cell = body.current?.querySelector<HTMLElement>(
      `tr[data-row="${activeRow}"] > td[data-col="${activeCol}"]`,
    );
    if (!cell || !area.current) return;
    focusTarget(cell).focus({ preventScroll: true });
    reveal(area.current, cell);
  });

  const onFocus = useCallback(
    (event: FocusEvent) => {
      const at = cellOf(event.target);
      const blueprint = at && blueprints[at.row];
      if (!at || !blueprint) return;
      setActive((current) =>
        current?.id === blueprint.id && current.col === at.col
          ? current
          : { id: blueprint.id, col: at.col },
      );
    },
    [blueprints],
  );

  const onKeyDown = (event: KeyboardEvent) => {
    const at = cellOf(event.target);
    if (!at || event.altKey) return;
    if ((event.key === 'Enter' || event.key === ' ') && at.col < FIXED_COLUMNS) {
      event.preventDefault();
      const blueprint = blueprints[at.row];
      if (blueprint) onOpen(blueprint);
      return;
    }
    const next = movedCell(at, event, blueprints.length, colCount, PAGE_ROWS);
    if (!next) return;
    event.preventDefault();
    wantFocus.current = true;
    setActive({ id: blueprints[next.row].id, col: next.col });
  };

  const hasWord = t('bp.has');
  const header = (i: number) => {
    const { member, short } = columns[i];
    return (
      <th
        key={member.membership_id}
        className="bp-own"
        scope="col"
        aria-colindex={FIXED_COLUMNS + i + 1}
        title={matrixName(member)}
      >
        {short}
      </th>
    );
  };
  return (
    <div className="bp-wrap" ref={area}>
      <table
        className="mtable itable btable"
        role="grid"
        aria-label={t('nav.blueprints')}
        aria-rowcount={blueprints.length + 1}
        aria-colcount={colCount}
      >
        <thead>
          <tr aria-rowindex={1}>
            <th className="bp-pin" scope="col" aria-colindex={1} data-col={0}>
              {t('bp.result')}
            </th>
            <th className="bp-type" scope="col" aria-colindex={2} data-col={1}>
              {t('inv.colTipo')}
            </th>
            <th className="num" scope="col" aria-colindex={3} data-col={2}>
              Size
            </th>
            <th className="num" scope="col" aria-colindex={4} data-col={3}>
              Grade
            </th>
            {memberCells(columnSpans, header, (key, width) => (
              <th key={key} className="bp-gap" aria-hidden="true" style={{ width }} />
            ))}
          </tr>
        </thead>
        <tbody ref={body} onFocus={onFocus} onKeyDown={onKeyDown}>
          {spans.flatMap((span, position) =>
            'gap' in span
              ? [
                  <tr key={`gap-${position}`} aria-hidden="true">
                    <td
                      colSpan={cellsPerRow}
                      style={{ height: span.gap * rowView.rowHeight, padding: 0, border: 0 }}
                    />
                  </tr>,
                ]
              : blueprints.slice(span.start, span.end).map((blueprint, offset) => {
                  const index = span.start + offset;
                  return (
                    <BlueprintRow
                      key={blueprint.id}
                      blueprint={blueprint}
                      index={index}
                      columns={columns}
                      columnSpans={columnSpans}
                      ownId={ownId}
                      isManager={isManager}
                      activeCol={index === activeRow ? activeCol : -1}
                      hasWord={hasWord}
                      onToggle={onToggle}
                      onOpen={onOpen}
                    />
                  );
                }),
          )}
        </tbody>
      </table>
    </div>
  );
}
