import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { approveMember, listMembers, rejectMember } from '../../api';
import type { Member } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { copyText } from './copy-text';
import { MemberCell } from './member-cell';
import { PageHeader } from './page-header';
import { useLatestLoad } from './use-latest-load';

type LoadStatus = 'loading' | 'ready' | 'error';

/** The clan's invite code and the requests waiting for approval. */
export function JoinRequestsPage() {
  const { t } = useTranslation();
  const { orgId, membership } = useCurrentClan();
  const [waiting, setWaiting] = useState<Member[]>([]);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const [copied, setCopied] = useState(false);
  const [busyId, setBusyId] = useState<string | null>(null);
  const runLoad = useLatestLoad();
  const code = membership?.join_code || null;

  const load = useCallback(
    () =>
      runLoad(async (isCurrent) => {
        setStatus('loading');
        try {
          const reply = await listMembers(orgId);
          if (!isCurrent()) return;
          setWaiting(reply.members.filter((member) => member.status === 'pending'));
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

  const act = async (membershipId: string, request: () => Promise<void>) => {
    setBusyId(membershipId);
    try {
      await request();
    } catch {
      return;
    } finally {
      setBusyId(null);
    }
    void load();
  };

  const copy = async () => {
    if (code && (await copyText(code))) setCopied(true);
  };

  let body;
  if (status === 'loading') {
    body = <div className="mono dim">{t('common.loading')}</div>;
  } else if (status === 'error') {
    body = <div className="form-err">{t('common.retry')}</div>;
  } else if (waiting.length === 0) {
    body = (
      <div className="panel">
        <div className="panel-b dim">{t('joinRequests.empty')}</div>
      </div>
    );
  } else {
    body = (
      <div className="panel">
        <table className="mtable">
          <thead>
            <tr>
              <th>{t('workspace.memberCol')}</th>
              <th>{t('workspace.actions')}</th>
            </tr>
          </thead>
          <tbody>
            {waiting.map((member) => {
              const id = member.membership_id;
              const busy = busyId === id;
              return (
                <tr key={id}>
                  <td>
                    <MemberCell member={member} />
                  </td>
                  <td>
                    <div className="actions">
                      <button
                        type="button"
                        className="btn btn-sm"
                        disabled={busy}
                        onClick={() => void act(id, () => approveMember(orgId, id))}
                      >
                        {t('workspace.approve')}
                      </button>
                      <button
                        type="button"
                        className="btn btn-ghost btn-sm"
                        disabled={busy}
                        onClick={() => void act(id, () => rejectMember(orgId, id))}
                      >
                        {t('workspace.reject')}
                      </button>
                    </div>
                  </td>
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
      <PageHeader title={t('nav.joinRequests')} meta={waiting.length} />
      <div className="panel invite-panel">
        <div className="panel-b form-row">
          <label>{t('joinRequests.code')}</label>
          <div className="code-box">
            <span className="code-val">{code ?? '—'}</span>
            <button type="button" className="btn btn-ghost btn-sm" disabled={!code} onClick={copy}>
              {copied ? t('createClan.copied') : t('createClan.copy')}
            </button>
          </div>
          <div className="hint">{t('joinRequests.codeHint')}</div>
        </div>
      </div>
      {body}
    </>
  );
}
