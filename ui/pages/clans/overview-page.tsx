import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { listMembers } from '../../api';
import { useCurrentClan } from '../../frame/current-membership';
import { PageHeader } from '../page-header';

/** The workspace's start page: four tiles and a welcome line. */
export function OverviewPage() {
  const { t } = useTranslation();
  const { orgId, membership } = useCurrentClan();
  const [count, setCount] = useState<number | null>(null);

  useEffect(() => {
    let shown = true;
    // A failed load leaves the tile at "—".
    listMembers(orgId).then(
      (reply) => {
        if (shown) setCount(reply.members.length);
      },
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, [orgId]);

  const tiles: { key: string; value: string | number; accent?: boolean }[] = [
    { key: 'nav.members', value: count ?? '—', accent: true },
    { key: 'overview.stock', value: '—' },
    { key: 'overview.requests', value: '—' },
    { key: 'overview.crafting', value: '—' },
  ];

  return (
    <>
      <PageHeader title={t('nav.overview')} meta={membership?.name ?? ''} />
      <div className="stat-row">
        {tiles.map((tile) => (
          <div key={tile.key} className="panel stat">
            <div className="k">{t(tile.key)}</div>
            <div className={tile.accent ? 'v cy' : 'v'}>{tile.value}</div>
          </div>
        ))}
      </div>
      <div className="panel">
        <div className="panel-b dim welcome">{t('overview.welcome')}</div>
      </div>
    </>
  );
}
