import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../page-header';
import { ListBody } from '../production/list-page';
import { clanLabel } from '../production/transfer-text';
import { HistoryFilterBar } from './history-filter-bar';
import {
  anyFilter,
  historyQuery,
  readHistoryFilters,
  type HistoryFilters,
} from './history-filters';
import { HistoryTable } from './history-table';
import { useHistoryChoices, useHistoryList } from './use-history';

/**
 * Every recorded stock change of the clan, newest first, filtered by the
 * address's query; "Load more" fetches older pages.
 */
export function HistoryPage() {
  const { t } = useTranslation();
  const { orgId, membership } = useCurrentClan();
  const [query, setQuery] = useSearchParams();
  const filters = readHistoryFilters(query);
  const choices = useHistoryChoices(orgId);
  const history = useHistoryList(orgId, filters);
  const clanName = clanLabel(membership);

  const setFilters = (next: HistoryFilters) => setQuery(historyQuery(next), { replace: true });

  return (
    <div className="history">
      <PageHeader title={t('history.title')} meta={history.records.length} />
      <div className="inv-toolbar">
        <HistoryFilterBar filters={filters} choices={choices} onChange={setFilters} />
      </div>
      <ListBody
        status={history.status}
        count={history.records.length}
        emptyText={t(anyFilter(filters) ? 'history.emptyFiltered' : 'history.empty')}
      >
        <HistoryTable records={history.records} clanName={clanName} now={history.loadedAt} />
      </ListBody>
      {history.status === 'ready' && history.next !== null && (
        <div className="history-more">
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            aria-busy={history.moreStatus === 'loading'}
            onClick={history.loadMore}
          >
            {history.moreStatus === 'loading' ? t('common.loading') : t('history.loadMore')}
          </button>
          {history.moreStatus === 'error' && (
            <span className="form-err" role="status">
              {t('common.retry')}
            </span>
          )}
        </div>
      )}
    </div>
  );
}
