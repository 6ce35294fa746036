import { useTranslation } from 'react-i18next';
import type { HistoryRecord } from '../../api';
import { ListTable } from '../production/list-page';
import { actorLabel, historySentence, recordOwner } from './history-sentence';
import { absoluteWhen, whenText } from './history-time';

/** The records in reply order (newest first): when, who, item, owner, what, where. */
export function HistoryTable(props: {
  records: readonly HistoryRecord[];
  clanName: string;
  now: number;
}) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  return (
    <ListTable
      headers={[
        t('history.when'),
        t('history.who'),
        t('inventory.item'),
        t('inventory.owner'),
        t('history.what'),
        t('history.where'),
      ]}
    >
      {props.records.map((record) => (
        <tr key={record.id} data-row={record.id} data-kind={record.kind}>
          <td className="mono">
            <time dateTime={record.at} title={absoluteWhen(record.at, locale)}>
              {whenText(record.at, props.now, locale)}
            </time>
          </td>
          <td className="party">{actorLabel(record)}</td>
          <td>{record.item_name}</td>
          <td className="party">{recordOwner(record, props.clanName)}</td>
          <td>
            {historySentence(record, props.clanName, t)}
            {record.source === 'import' && (
              <span className="dim">{` · ${t('history.imported')}`}</span>
            )}
          </td>
          <td>{record.location_name ?? '—'}</td>
        </tr>
      ))}
    </ListTable>
  );
}
