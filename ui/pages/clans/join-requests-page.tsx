import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { listMembers } from '../../api';
import type { Member } from '../../api/records';
import { useCurrentClan } from '../../frame/current-membership';
import { ApproveRejectButtons } from './approve-reject-buttons';
import { copyText } from './copy-text';
import { MemberCell } from './member-cell';
import { PageHeader } from '../page-header';
import { useLatestLoad } from '../use-latest-load';
import { useMemberActions } from './use-member-actions';

type LoadStatus = 'loading' | 'ready' | 'error';

/** The clan's invite code and the requests waiting for approval. */
export function JoinRequestsPage() {
  const { t } = useTranslation();
  const { orgId, membership } = useCurrentClan();
  const [waiting, setWaiting] = useState<Member[]>([]);
  const [status, setStatus] = useState<LoadStatus>('loading');
  const [copied, setCopied] = useState(false);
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

  const { isBusy, approve, reject } = useMemberActions(orgId, () => void load());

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
        <table className="mtable member-table">
          <thead>
            <tr>
              <th>{t('workspace.memberCol')}</th>
              <th>{t('workspace.actions')}</th>
            </tr>
          </thead>
          <tbody>
            {waiting.map((member) => {
              const id = member.membership_id;
              return (
                <tr key={id}>
                  <td>
                    <MemberCell member={member} />
                  </td>
                  <td>
                    <div className="actions">
                      <ApproveRejectButtons
                        busy={isBusy(id)}
                        onApprove={() => void approve(id)}
                        onReject={() => void reject(id)}
                      />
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
