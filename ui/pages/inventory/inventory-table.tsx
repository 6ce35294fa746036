import {
  memo,
  useEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import { cellTooltip, INVENTORY_COLUMNS, isQualityChipText } from './inventory-columns';
import type { InventoryNode } from './inventory-tree';
import { MATERIAL_TYPE_LABELS, MATERIAL_TYPE_PILLS } from './material-types';
import { qualityChipStyle } from './quality-chip';
import { useRowWindow, windowSegments } from '../row-window';
import { treeKeyAction } from './tree-keys';

export interface InventoryTableProps {
  nodes: readonly InventoryNode[];
  expanded: ReadonlySet<string>;
  selection: string | null;
  onSelect: (iid: string) => void;
  onToggle: (key: string) => void;
  /** Double click on a leaf. */
  onOpen: (node: InventoryNode) => void;
}

function TypePill({ type }: { type: string }) {
  const known = Object.hasOwn(MATERIAL_TYPE_LABELS, type);
  return (
    <span className={known ? `pill ${MATERIAL_TYPE_PILLS[type]}` : 'pill'}>
      {known ? MATERIAL_TYPE_LABELS[type] : type}
    </span>
  );
}

function cellContent(column: string, text: string) {
  if (column === 'tipo' && text !== '') return <TypePill type={text} />;
  if (column === 'calidad' && isQualityChipText(text)) {
    return (
      <span className="qchip" style={qualityChipStyle(Number(text))}>
        {text}
      </span>
    );
  }
  return text;
}

interface RowProps {
  node: InventoryNode;
  /** Position among the visible rows, from 0. */
  index: number;
  open: boolean;
  selected: boolean;
  /** The table's one tab stop. */
  tabStop: boolean;
  onSelect: (iid: string) => void;
  onToggle: (key: string) => void;
  onOpen: (node: InventoryNode) => void;
}

// Rows are memoised so that selecting or expanding re-renders only the rows it touches.
const InventoryRow = memo(function InventoryRow(props: RowProps) {
  const { node, index, open, selected, tabStop, onSelect, onToggle, onOpen } = props;
  const classes = ['irow', node.isLeaf ? 'leaf' : `group g${node.level}`];
  if (selected) classes.push('selected');

  const twirl = (event: MouseEvent) => {
    event.stopPropagation();
    if (node.key !== undefined) onToggle(node.key);
  };
  const doubleClick = () => {
    if (node.isLeaf) onOpen(node);
    else if (node.key !== undefined) onToggle(node.key);
  };

  return (
    <tr
      className={classes.join(' ')}
      // Row 1 is the header.
      aria-rowindex={index + 2}
      aria-selected={selected}
      aria-level={node.level + 1}
      aria-expanded={node.isLeaf ? undefined : open}
      tabIndex={tabStop ? 0 : -1}
      data-index={index}
      onClick={() => onSelect(node.iid)}
      onDoubleClick={doubleClick}
    >
      <td className="tree" style={{ paddingLeft: 6 + 16 * node.level }}>
        {!node.isLeaf && (
          // The keyboard opens groups with Right and Left; the mark is for the mouse.
          <span
            className={open ? 'twirl open' : 'twirl'}
            aria-hidden="true"
            onClick={twirl}
            onDoubleClick={(e) => e.stopPropagation()}
          >
            ▶
          </span>
        )}
      </td>
      {INVENTORY_COLUMNS.map((column) => {
        const text = node.values[column.key] ?? '';
        return (
          <td
            key={column.key}
            className={column.numeric ? `c-${column.key} num` : `c-${column.key}`}
            title={cellTooltip(text, node.tips[column.key])}
          >
            {cellContent(column.key, text)}
          </td>
        );
      })}
    </tr>
  );
});

/** Stands in for rows that are not rendered, so the table keeps its full height. */
function Spacer({ height }: { height: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden="true" className="row-gap">
      <td colSpan={INVENTORY_COLUMNS.length + 1} style={{ height, padding: 0, border: 0 }} />
    </tr>
  );
}

/**
 * The stock tree as a tree grid: one row per visible node, in pre-order. The
 * rows hold one tab stop between them; the arrow keys, Home/End and
 * PageUp/PageDown move the focus and the selection, Right and Left open and
 * close groups, Enter acts as a double click.
 */
export function InventoryTable(props: InventoryTableProps) {
  const { nodes, expanded, selection, onSelect, onToggle, onOpen } = props;
  const { t } = useTranslation();
  const body = useRef<HTMLTableSectionElement>(null);
  // A fully opened tree of thousands of rows renders only what is near the view.
  const view = useRowWindow(body, nodes.length);
  const [focused, setFocused] = useState<string | null>(null);
  // Set by a key press: the row to give the focus once it is rendered.
  const moveFocus = useRef<string | null>(null);

  const indexOf = (iid: string | null) =>
    iid === null ? -1 : nodes.findIndex((node) => node.iid === iid);
  // The tab stop: the row last focused, else the selection, else the first row.
  let stop = indexOf(focused);
  if (stop < 0) stop = indexOf(selection);
  if (stop < 0 && nodes.length > 0) stop = 0;
  const stopIid = stop >= 0 ? nodes[stop].iid : null;

  useEffect(() => {
    const wanted = moveFocus.current;
    if (wanted === null || wanted !== stopIid) return;
    moveFocus.current = null;
    const row = body.current?.querySelector<HTMLElement>(`tr[data-index="${stop}"]`);
    row?.focus();
    row?.scrollIntoView?.({ block: 'nearest' });
  });

  const onKeyDown = (event: KeyboardEvent<HTMLTableSectionElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const row = (event.target as HTMLElement).closest<HTMLElement>('tr[data-index]');
    if (!row) return;
    const index = Number(row.dataset.index);
    const action = treeKeyAction(nodes, index, event.key, (key) => expanded.has(key));
    if (!action) return;
    event.preventDefault();
    switch (action.kind) {
      case 'move': {
        const iid = nodes[action.index].iid;
        moveFocus.current = iid;
        setFocused(iid);
        onSelect(iid);
        break;
      }
      case 'toggle':
        onToggle(action.key);
        break;
      case 'open':
        onOpen(nodes[action.index]);
        break;
      case 'select':
        onSelect(nodes[action.index].iid);
        break;
    }
  };

  const onFocus = (event: FocusEvent<HTMLTableSectionElement>) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>('tr[data-index]');
    const node = row ? nodes[Number(row.dataset.index)] : undefined;
    if (node && node.iid !== focused) setFocused(node.iid);
  };

  // A cell cut short by its column shows its whole text as a tooltip while the
  // pointer rests on it (cells with a tooltip of their own keep theirs).
  const onMouseOver = (event: MouseEvent<HTMLTableSectionElement>) => {
    const cell = (event.target as HTMLElement).closest('td');
    if (!cell || cell.title !== '' || cell.scrollWidth <= cell.clientWidth) return;
    cell.title = cell.textContent ?? '';
    cell.dataset.cut = '';
  };
  const onMouseOut = (event: MouseEvent<HTMLTableSectionElement>) => {
    const cell = (event.target as HTMLElement).closest('td');
    if (cell && cell.dataset.cut !== undefined) {
      cell.removeAttribute('title');
      delete cell.dataset.cut;
    }
  };

  const renderRow = (node: InventoryNode, index: number) => (
    <InventoryRow
      key={node.isLeaf ? `row:${node.iid}` : node.iid}
      node={node}
      index={index}
      open={node.key !== undefined && expanded.has(node.key)}
      selected={node.iid === selection}
      tabStop={index === stop}
      onSelect={onSelect}
      onToggle={onToggle}
      onOpen={onOpen}
    />
  );

  return (
    <table
      className="mtable itable"
      role="treegrid"
      aria-label={t('inv.title')}
      aria-rowcount={nodes.length + 1}
    >
      <colgroup>
        <col className="c-tree" />
        {INVENTORY_COLUMNS.map((column) => (
          <col key={column.key} className={`c-${column.key}`} />
        ))}
      </colgroup>
      <thead>
        <tr aria-rowindex={1}>
          <th className="tree" />
          {INVENTORY_COLUMNS.map((column) => (
            <th key={column.key} className={column.numeric ? 'num' : undefined}>
              {column.fixed ? column.header : t(column.header)}
            </th>
          ))}
        </tr>
      </thead>
      <tbody
        ref={body}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
        onMouseOver={onMouseOver}
        onMouseOut={onMouseOut}
      >
        {windowSegments(nodes.length, view, stop).map((segment, i) =>
          'gap' in segment ? (
            <Spacer key={`gap-${i}`} height={segment.gap * view.rowHeight} />
          ) : (
            nodes
              .slice(segment.start, segment.end)
              .map((node, i) => renderRow(node, segment.start + i))
          ),
        )}
      </tbody>
    </table>
  );
}
