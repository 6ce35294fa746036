import { useTranslation } from 'react-i18next';

/** The Approve and Reject buttons of a waiting join request. */
export function ApproveRejectButtons({
  busy,
  onApprove,
  onReject,
}: {
  busy: boolean;
  onApprove: () => void;
  onReject: () => void;
}) {
  const { t } = useTranslation();
  return (
    <>
      <button type="button" className="btn btn-sm" disabled={busy} onClick={onApprove}>
        {t('workspace.approve')}
      </button>
      <button type="button" className="btn btn-ghost btn-sm" disabled={busy} onClick={onReject}>
        {t('workspace.reject')}
      </button>
    </>
  );
}
