import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { isUnreachable, useAuth } from '../../auth/use-auth';
import { clanHref } from '../../frame/nav-items';
import { ProfileMenu } from '../../frame/profile-menu';
import { UnreachableNotice } from '../../frame/unreachable-notice';
import { ClanCard } from './clan-card';
import { CreateClanDialog } from './create-clan-dialog';
import { JoinClanDialog } from './join-clan-dialog';

type OpenDialog = 'none' | 'create' | 'join';

/** "My clans": every membership as a card, with the create and join dialogs. */
export function ClanListPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const user = useAuth((s) => s.user);
  const memberships = useAuth((s) => s.memberships);
  const status = useAuth((s) => s.status);
  const refresh = useAuth((s) => s.refresh);
  const unreachable = useAuth(isUnreachable);
  const [dialog, setDialog] = useState<OpenDialog>('none');

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const close = () => setDialog('none');
  const enterCreated = (orgId: string) => {
    setDialog('none');
    void refresh();
    navigate(clanHref(orgId));
  };

  // Until the first load has answered ("idle" before it starts), no memberships
  // means "not known yet", not "none".
  const unanswered = status === 'idle' || status === 'loading';
  // Out of reach before any load answered: how many clans is not known either.
  const unknownClans = unreachable && memberships.length === 0;
  let body;
  if (unanswered && memberships.length === 0) {
    body = <div className="clans-state">{t('common.loading')}</div>;
  } else if (unknownClans) {
    // Not known while the service is out of reach: the notice above says so.
    body = null;
  } else if (memberships.length === 0) {
    body = <div className="clans-state">{t('clans.empty')}</div>;
  } else {
    body = (
      <div className="clans-grid">
        {memberships.map((membership) => (
          <ClanCard
            key={String(membership.org_id)}
            membership={membership}
            onOpen={(orgId) => navigate(clanHref(orgId))}
          />
        ))}
      </div>
    );
  }

  return (
    <div className="clans-wrap">
      <header className="clans-hbar">
        <div className="mark">
          BRASK<b className="sl">//</b>TALLYHOLD
        </div>
        <div className="spacer" />
        {user?.is_platform_admin && <span className="badge violet">★ {t('clans.superadmin')}</span>}
        <ProfileMenu user={user} />
      </header>
      <div className="clans-body">
        <div className="clans-actions">
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            onClick={() => setDialog('create')}
          >
            + {t('clans.create')}
          </button>
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setDialog('join')}>
            {t('joinClan.join')}
          </button>
        </div>
        <UnreachableNotice />
        <h1 className="title">{t('clans.title')}</h1>
        {!unknownClans && (
          <div className="sub">{t('clans.subtitle', { count: memberships.length })}</div>
        )}
        {body}
      </div>
      {dialog === 'create' && (
        <CreateClanDialog
          onClose={close}
          onCreated={enterCreated}
          onFounded={() => void refresh()}
        />
      )}
      {dialog === 'join' && <JoinClanDialog onClose={close} onJoined={() => void refresh()} />}
    </div>
  );
}
