import { useTranslation } from 'react-i18next';
import { NavLink, useNavigate } from 'react-router';
import { CLAN_NAV, OPERATION_NAV, navItemHref, type NavItem } from './nav-items';

function NavItemLink({ orgId, item }: { orgId: string; item: NavItem }) {
  const { t } = useTranslation();
  // NavLink marks the active link with the class "active" and aria-current="page".
  return (
    <NavLink to={navItemHref(orgId, item)} end={item.exact} className="nav-item">
      <span className="ic" aria-hidden="true">
        {item.icon}
      </span>{' '}
      {t(item.labelKey)}
    </NavLink>
  );
}

/** Brand, the two link groups and the way back to the clan list. */
export function ClanSidebar({
  orgId,
  clanName,
  showClanGroup,
}: {
  orgId: string;
  clanName: string | undefined;
  showClanGroup: boolean;
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <aside className="sidebar">
      <div className="brand">
        <div className="mark">
          BRASK<span className="sl">//</span>TH
        </div>
        <div className="sub">{clanName ?? 'CLAN'}</div>
      </div>
      <nav className="nav">
        <div className="lbl">{t('nav.operation')}</div>
        {OPERATION_NAV.map((item) => (
          <NavItemLink key={item.labelKey} orgId={orgId} item={item} />
        ))}
        {showClanGroup && (
          <>
            <div className="lbl">{t('nav.clan')}</div>
            {CLAN_NAV.map((item) => (
              <NavItemLink key={item.labelKey} orgId={orgId} item={item} />
            ))}
          </>
        )}
      </nav>
      <div className="foot">
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => navigate('/clans')}>
          ← {t('nav.allClans')}
        </button>
      </div>
    </aside>
  );
}
