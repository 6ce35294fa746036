import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isUnreachable, useAuth } from '../auth/use-auth';

/**
 * Shown while signed in with the service out of reach: says so and offers
 * another try, made by itself as soon as the browser reports a connection.
 * Stays up while that try runs, so the button keeps its place and focus.
 */
export function UnreachableNotice({ onReconnected }: { onReconnected?: () => void }) {
  const { t } = useTranslation();
  const unreachable = useAuth(isUnreachable);
  const refresh = useAuth((s) => s.refresh);
  const [retrying, setRetrying] = useState(false);

  const retry = useCallback(async () => {
    setRetrying(true);
    await refresh();
    setRetrying(false);
    if (useAuth.getState().status === 'ready') onReconnected?.();
  }, [refresh, onReconnected]);

  useEffect(() => {
    if (!unreachable) return;
    const online = () => void retry();
    window.addEventListener('online', online);
    return () => window.removeEventListener('online', online);
  }, [unreachable, retry]);

  if (!unreachable && !retrying) return null;
  return (
    <div className="unreachable" role="alert">
      <span className="unreachable-title">⚠ {t('unreachable.title')}</span>
      <span className="unreachable-hint">{t('unreachable.hint')}</span>
      <button
        type="button"
        className="btn btn-ghost btn-sm"
        disabled={retrying}
        onClick={() => void retry()}
      >
        {t('unreachable.retry')}
      </button>
    </div>
  );
}
