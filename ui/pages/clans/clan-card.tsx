import { useTranslation } from 'react-i18next';
import type { Membership } from '../../api/records';
import { clanInitials } from './clan-initials';
import { badgeClass, roleBadge } from './role-badges';

/** One clan tile of the list; only an active membership can be opened. */
export function ClanCard({
  membership,
  onOpen,
}: {
  membership: Membership;
  onOpen: (orgId: string) => void;
}) {
  const { t } = useTranslation();
  const active = membership.status === 'active';
  return (
    <button
      type="button"
      className="clan bracket"
      disabled={!active}
      onClick={() => onOpen(String(membership.org_id))}
    >
      <div className="ch">
        <div className="em" aria-hidden="true">
          {clanInitials(membership.name)}
        </div>
        <div>
          <div className="nm">{membership.name}</div>
          <div className="tg">{membership.slug}</div>
        </div>
      </div>
      <div className="roles">
        {membership.is_owner && <span className="badge amber">Owner</span>}
        {membership.roles.map((key, index) => {
          const badge = roleBadge(key);
          return (
            <span key={`${index}-${key}`} className={badgeClass(badge.tone)}>
              {badge.label}
            </span>
          );
        })}
      </div>
      <div className="cf">
        <span>
          <span className={`dot ${active ? 'on' : 'pend'}`} />{' '}
          {active ? t('clans.active') : t('clans.pending')}
        </span>
        <span>{active ? `${t('clans.enter')} →` : t('clans.waiting')}</span>
      </div>
    </button>
  );
}
