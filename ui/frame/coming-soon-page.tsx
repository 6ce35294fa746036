import { useTranslation } from 'react-i18next';

/** Placeholder for a clan section that is not built yet. */
export function ComingSoonPage({ section }: { section: string }) {
  const { t } = useTranslation();
  return (
    <>
      <div className="page-h">
        <h1>{t(`nav.${section}`)}</h1>
      </div>
      <div className="panel">
        <div className="section-pad">
          <div className="big">{t('comingSoon.title')}</div>
          <div>{t('comingSoon.sub')}</div>
        </div>
      </div>
    </>
  );
}
