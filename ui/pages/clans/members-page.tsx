import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { listMembers, listRoles, setMemberRoles } from '../../api';
import type { Member, Role } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { ApproveRejectButtons } from './approve-reject-buttons';
import { MemberCell } from './member-cell';
import { PageHeader } from '../page-header';
import { RoleEditor } from './role-editor';
import { roleLabel, toggleRole } from './role-selection';
import { useLatestLoad } from '../use-latest-load';
import { useMemberActions } from './use-member-actions';

type LoadStatus = 'loading' | 'ready' | 'error';

/** The clan's member table; managers approve, reject, remove and edit roles. */
export function MembersPage() {
  const { t } = useTranslation();
  const { orgId, isManager } = useCurrentClan();
  const [members, setMembers] = useState<Member[]>([]);
  const [roles, setRoles] = useState<Role[]>([]);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const [editing, setEditing] = useState<string | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const runLoad = useLatestLoad();

  const load = useCallback(
    () =>
      runLoad(async (isCurrent) => {
        setStatus('loading');
        try {
          const [memberReply, roleReply] = await Promise.all([listMembers(orgId), listRoles()]);
          if (!isCurrent()) return;
          setMembers(memberReply.members);
          setRoles(roleReply.roles);
          setStatus('ready');
        } catch {
          if (isCurrent()) setStatus('error');
        }
      }),
    [orgId, runLoad],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const { isBusy, act, approve, reject } = useMemberActions(orgId, () => void load());

  const startEditing = (member: Member) => {
    setEditing(member.membership_id);
    setSelected([...member.roles]);
  };

  const saveRoles = (membershipId: string) =>
    act(
      membershipId,
      () => setMemberRoles(orgId, membershipId, selected),
      () => setEditing(null),
    );

  let body;
  if (status === 'loading') {
    body = <div className="mono dim">{t('common.loading')}</div>;
  } else if (status === 'error') {
    body = <div className="form-err">{t('common.retry')}</div>;
  } else {
    body = (
      <div className="panel">
        <table className="mtable member-table">
          <thead>
            <tr>
              <th>{t('workspace.memberCol')}</th>
              <th>{t('workspace.statusCol')}</th>
              <th>{t('workspace.level')}</th>
              <th>{t('workspace.role')}</th>
              {isManager && <th>{t('workspace.actions')}</th>}
            </tr>
          </thead>
          <tbody>
            {members.map((member) => {
              const id = member.membership_id;
              const active = member.status === 'active';
              const pending = member.status === 'pending';
              const isEditing = editing === id;
              const busy = isBusy(id);
              return (
                <tr key={id}>
                  <td>
                    <MemberCell member={member} />
                  </td>
                  <td>
                    <span className={`dot ${active ? 'on' : 'pend'}`} />{' '}
                    {active ? t('workspace.active') : t('workspace.pending')}
                  </td>
                  <td>
                    <div className="lvl">
                      {member.is_owner && <span className="badge amber">Owner</span>}
                      <span className="mono">{member.management_level}</span>
                    </div>
                  </td>
                  <td>
                    {isEditing ? (
                      <RoleEditor
                        roles={roles}
                        selected={selected}
                        busy={busy}
                        onToggle={(key) => setSelected((keys) => toggleRole(keys, key))}
                        onSave={() => void saveRoles(id)}
                        onCancel={() => setEditing(null)}
                      />
                    ) : (
                      <div className="roles-cell">
                        {member.roles.length === 0 ? (
                          <span className="dim">—</span>
                        ) : (
                          member.roles.map((key, index) => (
                            <span key={`${index}-${key}`} className="badge">
                              {roleLabel(roles, key)}
                            </span>
                          ))
                        )}
                      </div>
                    )}
                  </td>
                  {isManager && (
                    <td>
                      <div className="actions">
                        {pending ? (
                          <ApproveRejectButtons
                            busy={busy}
                            onApprove={() => void approve(id)}
                            onReject={() => void reject(id)}
                          />
                        ) : (
                          !isEditing && (
                            <>
                              <button
                                type="button"
                                className="btn btn-ghost btn-sm"
                                onClick={() => startEditing(member)}
                              >
                                {t('workspace.editRoles')}
                              </button>
                              {!member.is_owner && (
                                <button
                                  type="button"
                                  className="btn btn-ghost btn-sm"
                                  disabled={busy}
                                  onClick={() => void reject(id)}
                                >
                                  {t('workspace.remove')}
                                </button>
                              )}
                            </>
                          )
                        )}
                      </div>
                    </td>
                  )}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    );
  }

  return (
    <>
      <PageHeader title={t('nav.members')} meta={members.length} />
      {body}
    </>
  );
}
