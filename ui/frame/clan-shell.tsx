import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Outlet } from 'react-router';
import { useAuth } from '../auth/use-auth';
import { ClanSidebar } from './clan-sidebar';
import { showsClanGroup, useCurrentClan } from './current-membership';
import { ProfileMenu } from './profile-menu';
import { UnreachableNotice } from './unreachable-notice';

/** The frame around every page of one clan: sidebar, top bar, scrolling content. */
export function ClanShell() {
  const { t } = useTranslation();
  const { orgId, user, membership } = useCurrentClan();
  const refresh = useAuth((s) => s.refresh);
  // Bumped when the service answers again, so the page loads what it could not.
  const [reconnects, setReconnects] = useState(0);
  const reconnected = useCallback(() => setReconnects((n) => n + 1), []);

  // Entering a clan reloads the memberships; pages of the same clan share this one load.
  useEffect(() => {
    void refresh();
  }, [orgId, refresh]);

  return (
    <div className="app">
      <ClanSidebar
        orgId={orgId}
        clanName={membership?.name}
        showClanGroup={showsClanGroup(user, membership)}
      />
      <div className="main">
        <header className="topbar">
          <div className="crumb">
            {t('nav.clan')} / <b>{membership?.name ?? '—'}</b>
          </div>
          <div className="spacer" />
          {membership?.is_owner && <span className="badge amber">Owner</span>}
          <ProfileMenu user={user} />
        </header>
        <UnreachableNotice onReconnected={reconnected} />
        <main className="content">
          {/* Keyed by clan, so a page's state never carries over into another clan. */}
          <Outlet key={`${orgId}#${reconnects}`} />
        </main>
      </div>
    </div>
  );
}
