import { useTranslation } from 'react-i18next';
import { Route, Routes } from 'react-router';
import { AuthCallbackPage } from '../auth/auth-callback-page';
import { LoginPage } from '../auth/login-page';
import { ClanListPage } from '../pages/clans/clan-list-page';
import { JoinRequestsPage } from '../pages/clans/join-requests-page';
import { MembersPage } from '../pages/clans/members-page';
import { OverviewPage } from '../pages/clans/overview-page';
import { HistoryPage } from '../pages/history/history-page';
import { InventoryPage } from '../pages/inventory/inventory-page';
import { BlueprintsPage } from '../pages/production/blueprints-page';
import { CraftingPage } from '../pages/production/crafting-page';
import { TransfersPage } from '../pages/production/transfers-page';
import { AuthGuard } from './auth-guard';
import { ClanShell } from './clan-shell';
import { ComingSoonPage } from './coming-soon-page';
import { useCurrentClan } from './current-membership';
import { clanHref } from './nav-items';
import { NotFoundPage } from './not-found-page';
import { RootRedirect } from './root-redirect';
import { SettingsPage } from './settings-page';

/** Unknown address outside any clan: full page, back to "/" (which signs in or lists clans). */
function TopLevelNotFound() {
  const { t } = useTranslation();
  return (
    <div className="clans-wrap">
      <div className="clans-body">
        <NotFoundPage home="/" homeLabel={t('nav.allClans')} />
      </div>
    </div>
  );
}

/** Unknown address inside a clan: stays in the shell, back to the clan's overview. */
function ClanNotFound() {
  const { t } = useTranslation();
  const { orgId } = useCurrentClan();
  return <NotFoundPage home={clanHref(orgId)} homeLabel={t('nav.overview')} />;
}

/** The route table: every screen of the interface by its address. */
export function appRoutes() {
  return (
    <Routes>
      <Route path="/" element={<RootRedirect />} />
      <Route path="/login" element={<LoginPage />} />
      <Route path="/auth/callback" element={<AuthCallbackPage />} />
      <Route
        path="/clans"
        element={
          <AuthGuard>
            <ClanListPage />
          </AuthGuard>
        }
      />
      <Route
        path="/clan/:orgId"
        element={
          <AuthGuard>
            <ClanShell />
          </AuthGuard>
        }
      >
        <Route index element={<OverviewPage />} />
        <Route path="inventory" element={<InventoryPage />} />
        <Route path="blueprints" element={<BlueprintsPage />} />
        <Route path="crafting" element={<CraftingPage />} />
        <Route path="requests" element={<ComingSoonPage section="requests" />} />
        <Route path="transfers" element={<TransfersPage />} />
        <Route path="history" element={<HistoryPage />} />
        <Route path="members" element={<MembersPage />} />
        <Route path="join-requests" element={<JoinRequestsPage />} />
        <Route path="roles" element={<ComingSoonPage section="roles" />} />
        <Route path="*" element={<ClanNotFound />} />
      </Route>
      <Route
        path="/settings"
        element={
          <AuthGuard>
            <SettingsPage />
          </AuthGuard>
        }
      />
      <Route path="*" element={<TopLevelNotFound />} />
    </Routes>
  );
}
