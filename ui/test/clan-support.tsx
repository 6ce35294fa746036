// Helpers for the clan page tests; the signed-in state comes from the frame's helpers.
import type { ReactElement } from 'react';
import { Route, Routes } from 'react-router';
import type { Member } from '../api/records';
import { renderAt } from './frame-support';
import { ClanListPage } from '../pages/clans/clan-list-page';

/** Renders `page` as the only route, `pattern`, opened at `path`. */
export function renderRoute(pattern: string, page: ReactElement, path: string) {
  return renderAt(
    <Routes>
      <Route path={pattern} element={page} />
    </Routes>,
    path,
  );
}

/** The clan list at /clans, beside a stand-in for the workspace a card opens. */
export function renderClanList() {
  return renderAt(
    <Routes>
      <Route path="/clans" element={<ClanListPage />} />
      <Route path="/clan/:orgId" element={<p>clan workspace</p>} />
    </Routes>,
    '/clans',
  );
}

/** A clan member row as the member list returns it. */
export function makeMember(over: Partial<Member> = {}): Member {
  return {
    membership_id: 'm1',
    display_name: 'Ana Ruiz',
    email: 'ana@brask.io',
    status: 'active',
    is_owner: false,
    management_level: 'member',
    roles: [],
    ...over,
  };
}
