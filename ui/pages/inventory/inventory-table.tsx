import { memo, useRef, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { cellTooltip, INVENTORY_COLUMNS, isQualityChipText } from './inventory-columns';
import type { InventoryNode } from './inventory-tree';
import { MATERIAL_TYPE_LABELS, MATERIAL_TYPE_PILLS } from './material-types';
import { qualityChipStyle } from './quality-chip';
import { useRowWindow } from '../row-window';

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
  open: boolean;
  selected: boolean;
  onSelect: (iid: string) => void;
  onToggle: (key: string) => void;
  onOpen: (node: InventoryNode) => void;
}

// Rows are memoised so that selecting or expanding re-renders only the rows it touches.
const InventoryRow = memo(function InventoryRow(props: RowProps) {
  const { node, open, selected, onSelect, onToggle, onOpen } = props;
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
      aria-selected={selected}
      aria-level={node.level + 1}
      aria-expanded={node.isLeaf ? undefined : open}
      onClick={() => onSelect(node.iid)}
      onDoubleClick={doubleClick}
    >
      <td className="tree" style={{ paddingLeft: 6 + 16 * node.level }}>
        {!node.isLeaf && (
          <span
            className={open ? 'twirl open' : 'twirl'}
            role="button"
            aria-expanded={open}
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
            className={column.numeric ? 'num' : undefined}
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
    <tr aria-hidden="true">
      <td colSpan={INVENTORY_COLUMNS.length + 1} style={{ height, padding: 0, border: 0 }} />
    </tr>
  );
}

/** The stock tree as a table: one row per visible node, in pre-order. */
export function InventoryTable(props: InventoryTableProps) {
  const { nodes, expanded, selection, onSelect, onToggle, onOpen } = props;
  const { t } = useTranslation();
  const body = useRef<HTMLTableSectionElement>(null);
  // A fully opened tree of thousands of rows renders only what is near the view.
  const view = useRowWindow(body, nodes.length);
  return (
    <table className="mtable itable" role="treegrid" aria-rowcount={nodes.length + 1}>
      <thead>
        <tr>
          <th className="tree" style={{ width: 30 }} />
          {INVENTORY_COLUMNS.map((column) => (
            <th key={column.key} className={column.numeric ? 'num' : undefined}>
              {column.fixed ? column.header : t(column.header)}
            </th>
          ))}
        </tr>
      </thead>
      <tbody ref={body}>
        <Spacer height={view.padTop} />
        {nodes.slice(view.start, view.end).map((node) => (
          <InventoryRow
            key={node.isLeaf ? `row:${node.iid}` : node.iid}
            node={node}
            open={node.key !== undefined && expanded.has(node.key)}
            selected={node.iid === selection}
            onSelect={onSelect}
            onToggle={onToggle}
            onOpen={onOpen}
          />
        ))}
        <Spacer height={view.padBottom} />
      </tbody>
    </table>
  );
}
