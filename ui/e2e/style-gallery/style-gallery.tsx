import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import type { Membership, User } from '../../api/records';
import { LoginPage } from '../../auth/login-page';
import { ClanSidebar } from '../../frame/clan-sidebar';
import { ProfileMenu } from '../../frame/profile-menu';
import { SettingsPage } from '../../frame/settings-page';
import { ClanCard } from '../../pages/clans/clan-card';
import { Modal } from '../../theme/modal';
import { UpdateBanner } from '../../update/update-banner';

export const GALLERY_VIEWS = [
  'widgets',
  'tables',
  'login',
  'clans',
  'settings',
  'modal',
  'update-downloading',
  'update-done',
] as const;
export type GalleryView = (typeof GALLERY_VIEWS)[number];

function Shell({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="app">
      <ClanSidebar orgId="7" clanName="Redhollow" showClanGroup />
      <div className="main">
        <header className="topbar">
          <div className="crumb">
            {t('nav.clan')} / <b>Redhollow</b>
          </div>
          <div className="spacer" />
          <span className="badge amber">Owner</span>
          <div className="profile-wrap">
            <button type="button" className="user-chip profile-btn" aria-expanded="true">
              <span className="avatar">A</span>
              <span className="pname">Ana Rivera</span>
              <span className="caret">▾</span>
            </button>
            <div className="dropdown right" role="menu">
              <button type="button" className="dd-item">
                <span className="dd-ic">⚙</span>
                {t('profile.settings')}
              </button>
              <div className="dd-sep" />
              <button type="button" className="dd-item danger">
                <span className="dd-ic">⏻</span>
                {t('profile.signOut')}
              </button>
            </div>
          </div>
        </header>
        <main className="content">{children}</main>
      </div>
    </div>
  );
}

function Widgets() {
  const { t } = useTranslation();
  return (
    <>
      <div className="page-h">
        <h1>{t('nav.overview')}</h1>
        <span className="meta">// Redhollow</span>
      </div>
      <div className="stat-row">
        {[
          ['overview.stock', '1,204', true],
          ['overview.requests', '3', false],
          ['overview.crafting', '7', false],
          ['nav.members', '12', false],
        ].map(([key, value, cy]) => (
          <div key={String(key)} className="panel stat">
            <span className="k">{t(String(key))}</span>
            <span className={`v${cy ? ' cy' : ''}`}>{value}</span>
          </div>
        ))}
      </div>
      <div className="grid4" style={{ marginBottom: 18 }}>
        <div className="panel bracket panel-b">
          <div className="actions">
            <button type="button" className="btn">
              {t('inv.addBtn')}
            </button>
            <button type="button" className="btn" disabled>
              {t('createClan.creating')}
            </button>
            <button type="button" className="btn btn-ghost">
              {t('common.edit')}
            </button>
            <button type="button" className="btn btn-ghost btn-sm danger">
              {t('common.delete')}
            </button>
            <button type="button" className="btn btn-ghost btn-sm" disabled>
              {t('workspace.save')}
            </button>
          </div>
        </div>
        <div className="panel panel-b">
          <div className="actions">
            <span className="badge">Crafter</span>
            <span className="badge amber">Treasury</span>
            <span className="badge green">Miner</span>
            <span className="badge violet">Salvager</span>
            <span className="badge mute">User</span>
          </div>
          <p style={{ marginTop: 12 }}>
            <span className="dot on" /> {t('clans.active')} &nbsp; <span className="dot pend" />{' '}
            {t('clans.pending')} &nbsp; <span className="tag">QUANTANIUM</span>
          </p>
          <p className="mono dim" style={{ marginTop: 8 }}>
            {t('common.loading')}
          </p>
          <p className="form-err">{t('common.retry')}</p>
        </div>
        <div className="panel panel-b">
          <div className="role-chips">
            <button type="button" className="role-chip on">
              Treasury
            </button>
            <button type="button" className="role-chip">
              Miner
            </button>
            <button type="button" className="role-chip on">
              Crafter
            </button>
          </div>
          <div className="seg2" style={{ marginTop: 12 }}>
            <button type="button" className="on">
              Clan
            </button>
            <button type="button">{t('transfers.member')}</button>
          </div>
          <div className="picked" style={{ marginTop: 12 }}>
            <span className="tag">Laser Rifle</span>
            <button type="button" className="btn btn-ghost btn-sm">
              {t('inventory.change')}
            </button>
          </div>
        </div>
        <div className="panel panel-b">
          <div className="code-box">
            <span className="code-val">K7QF3WXP</span>
            <button type="button" className="btn btn-ghost btn-sm">
              {t('createClan.copy')}
            </button>
          </div>
          <div className="cat-results">
            <button type="button" className="cat-result">
              Quantanium <span className="tag">material</span>
            </button>
            <button type="button" className="cat-result">
              Hadanite <span className="tag">gem</span>
            </button>
          </div>
        </div>
      </div>
      <div className="grid4">
        <div className="panel panel-b" style={{ gridColumn: 'span 2' }}>
          <form className="form" onSubmit={(event) => event.preventDefault()}>
            <div className="form-row">
              <label htmlFor="g-name">{t('createClan.name')}</label>
              <input id="g-name" placeholder="Redhollow" defaultValue="Redhollow & <Co>" />
              <span className="hint">{t('createClan.codeHint')}</span>
            </div>
            <div className="form-row">
              <label htmlFor="g-sel">{t('inv.fUbic')}</label>
              <select id="g-sel" defaultValue="b">
                <option value="a">ARC-L1</option>
                <option value="b">Orison</option>
              </select>
            </div>
            <div className="form-err">⚠ {t('inv.errMaterial')}</div>
            <div className="form-ok">{t('inv.added')}</div>
            <div className="form-actions">
              <button type="submit" className="btn">
                {t('createClan.submit')}
              </button>
              <button type="button" className="btn btn-ghost">
                {t('workspace.cancel')}
              </button>
            </div>
          </form>
        </div>
        <div className="panel panel-b" style={{ gridColumn: 'span 2' }}>
          <div className="section-pad">
            <span className="big">{t('comingSoon.title')}</span>
            {t('comingSoon.sub')}
          </div>
          <div className="inv-form" style={{ marginTop: 8 }}>
            <div className="legend">{t('inv.legend')}</div>
            <pre className="t-origen">{'Quantanium · 640\nOrison · Ana Rivera'}</pre>
            <label className="check" style={{ marginTop: 10 }}>
              <input type="checkbox" defaultChecked /> {t('inv.remember')}
            </label>
          </div>
        </div>
      </div>
    </>
  );
}

function Tables() {
  const { t } = useTranslation();
  const rows: [string, string][] = [
    ['group g0', 'Quantanium'],
    ['group g1', 'Orison'],
    ['group g2 selected', 'Ana Rivera'],
    ['leaf', '640'],
    ['leaf selected', '912'],
    ['group g0', 'Hadanite'],
  ];
  return (
    <>
      <div className="page-h">
        <h1>{t('inv.title')}</h1>
        <span className="meta">// 42</span>
      </div>
      <div className="inv-toolbar">
        <div className="inv-row">
          <div className="ifield">
            <label htmlFor="g-q">{t('inv.search')}</label>
            <input id="g-q" placeholder={t('inv.searchPh')} />
          </div>
          <div className="ifield">
            <span>{t('inventory.quality')}</span>
            <div className="range-field">
              <div className="range">
                <div className="range-track" />
                <div
                  className="range-fill"
                  style={{
                    left: 'calc(7px + 0.2 * (100% - 14px))',
                    right: 'calc(7px + 0.1 * (100% - 14px))',
                  }}
                />
                <input type="range" min={0} max={1000} defaultValue={200} aria-label="low" />
                <input type="range" min={0} max={1000} defaultValue={900} aria-label="high" />
              </div>
              <span className="range-vals">
                <b>200</b> – <b>900</b>
              </span>
            </div>
          </div>
        </div>
        <div className="inv-row actions">
          <button type="button" className="btn btn-sm">
            + {t('inv.addBtn')}
          </button>
          <button type="button" className="btn btn-ghost btn-sm">
            {t('inv.transferBtn2')}
          </button>
          <button type="button" className="btn btn-ghost btn-sm danger">
            {t('common.delete')}
          </button>
        </div>
      </div>
      <div className="panel">
        <table className="mtable itable">
          <thead>
            <tr>
              <th className="tree" />
              <th>{t('inv.colMaterial')}</th>
              <th>{t('inv.colTipo')}</th>
              <th>{t('inventory.quality')}</th>
              <th className="num">SCU</th>
            </tr>
          </thead>
          <tbody>
            {rows.map(([classes, name], index) => (
              <tr key={index} className={`irow ${classes}`}>
                <td className="tree">
                  {classes.startsWith('group') && (
                    <span className={`twirl${index < 2 ? ' open' : ''}`}>▶</span>
                  )}
                </td>
                <td>{name}</td>
                <td>
                  <span className={`pill ${['material', 'gema', 'salvage'][index % 3]}`}>
                    {['Material', 'Gema', 'Salvage'][index % 3]}
                  </span>
                </td>
                <td>
                  <span
                    className="qchip"
                    style={{
                      color: `hsl(${index * 24},80%,11%)`,
                      background: `hsl(${index * 24},62%,44%)`,
                    }}
                  >
                    {index * 200}
                  </span>
                </td>
                <td className="num">{(index * 12.5).toFixed(2)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="inv-status dim">
        {t('inv.statusCount', { shown: 6, total: 9, groups: 2 })}
      </div>
      <div className="panel" style={{ marginTop: 14 }}>
        <div className="bp-wrap">
          <table className="mtable itable btable">
            <thead>
              <tr>
                <th>{t('bp.result')}</th>
                <th className="bp-own">AR</th>
                <th className="bp-own">BK</th>
              </tr>
            </thead>
            <tbody>
              <tr className="irow leaf">
                <td className="bp-name">
                  A very long blueprint name that is cut with an ellipsis at the end
                </td>
                <td className="bp-own">
                  <input type="checkbox" defaultChecked aria-label="owned" />
                </td>
                <td className="bp-own">
                  <input type="checkbox" disabled aria-label="owned" />
                </td>
              </tr>
            </tbody>
          </table>
        </div>
      </div>
    </>
  );
}

const USER: User = { display_name: 'Ana Rivera', email: 'ana@brask.io', is_platform_admin: true };

function clan(over: Partial<Membership>): Membership {
  return {
    org_id: '1',
    name: '',
    slug: '',
    status: 'active',
    is_owner: false,
    roles: ['minero'],
    management_level: 'member',
    join_code: null,
    ...over,
  };
}

function Clans() {
  const { t } = useTranslation();
  const cards = [
    clan({ org_id: '1', name: 'Redhollow', slug: 'redhollow', is_owner: true }),
    clan({ org_id: '2', name: 'Iron Veil Salvage Co.', slug: 'iron-veil' }),
    clan({ org_id: '3', name: 'Nova', slug: 'nova', status: 'pending' }),
  ];
  return (
    <div className="clans-wrap">
      <header className="clans-hbar">
        <div className="mark">
          BRASK<b className="sl">//</b>TALLYHOLD
        </div>
        <div className="spacer" />
        <span className="badge violet">★ {t('clans.superadmin')}</span>
        <ProfileMenu user={USER} />
      </header>
      <div className="clans-body">
        <div className="clans-actions">
          <button type="button" className="btn btn-ghost btn-sm">
            + {t('clans.create')}
          </button>
          <button type="button" className="btn btn-ghost btn-sm">
            {t('joinClan.join')}
          </button>
        </div>
        <h1 className="title">{t('clans.title')}</h1>
        <div className="sub">{t('clans.subtitle', { count: cards.length })}</div>
        <div className="clans-grid">
          {cards.map((card) => (
            <ClanCard key={card.slug} membership={card} onOpen={() => {}} />
          ))}
        </div>
      </div>
    </div>
  );
}

function WithModal() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(true);
  return (
    <Shell>
      <Widgets />
      {open && (
        <Modal title={t('inv.delTitle')} onClose={() => setOpen(false)} maxWidth={400}>
          <div className="form">
            <p>{t('inv.delConfirm', { name: 'Quantanium <raw> & ore' })}</p>
            <div className="form-row">
              <label htmlFor="g-m">{t('inv.tCant', { unit: 'SCU', max: 12 })}</label>
              <input id="g-m" defaultValue="4" />
            </div>
            <div className="form-actions">
              <button type="button" className="btn btn-ghost" onClick={() => setOpen(false)}>
                {t('workspace.cancel')}
              </button>
              <button type="button" className="btn btn-ghost danger">
                {t('common.delete')}
              </button>
            </div>
          </div>
        </Modal>
      )}
    </Shell>
  );
}

function View({ view }: { view: GalleryView }) {
  switch (view) {
    case 'tables':
      return (
        <Shell>
          <Tables />
        </Shell>
      );
    case 'login':
      return <LoginPage />;
    case 'clans':
      return <Clans />;
    case 'settings':
      return <SettingsPage />;
    case 'modal':
      return <WithModal />;
    // The update banner over the sign-in page and over a clan page.
    case 'update-downloading':
      return (
        <>
          <LoginPage />
          <UpdateBanner state={{ status: 'downloading', version: '0.6.1' }} />
        </>
      );
    case 'update-done':
      return (
        <>
          <Shell>
            <Widgets />
          </Shell>
          <UpdateBanner state={{ status: 'done', version: '0.6.1' }} />
        </>
      );
    default:
      return (
        <Shell>
          <Widgets />
        </Shell>
      );
  }
}

/**
 * Every shared widget and page class on a few screens, for looking at each
 * theme. The real pages and frame parts are shown where they need no service;
 * the router stands in a clan's inventory so the sidebar marks it.
 */
export function StyleGallery({ view }: { view: GalleryView }) {
  return (
    <MemoryRouter initialEntries={['/clan/7/inventory']}>
      <View view={view} />
    </MemoryRouter>
  );
}
