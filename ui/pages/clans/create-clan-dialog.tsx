import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { createClan, failureText } from '../../api';
import { Modal } from '../../theme/modal';
import { copyText } from './copy-text';

interface Created {
  id: string;
  code: string;
}

/**
 * Founds a clan, then shows its invite code and the way in. `onFounded` runs
 * as soon as the clan exists, so the list behind shows it even when the
 * dialog is then closed instead of entered.
 */
export function CreateClanDialog({
  onClose,
  onCreated,
  onFounded,
}: {
  onClose: () => void;
  onCreated: (orgId: string) => void;
  onFounded?: () => void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [created, setCreated] = useState<Created | null>(null);
  const [copied, setCopied] = useState(false);
  const trimmed = name.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed || busy) return;
    setBusy(true);
    setError('');
    try {
      const reply = await createClan(trimmed);
      setCreated({ id: String(reply.id), code: reply.join_code });
      onFounded?.();
    } catch (failure) {
      setError(failureText(failure));
      setBusy(false);
    }
  };

  const copy = async () => {
    if (created && (await copyText(created.code))) setCopied(true);
  };

  return (
    <Modal title={t('createClan.title')} onClose={onClose}>
      {created ? (
        <div className="form">
          <div>{t('createClan.created')}</div>
          <div className="code-box">
            <span className="code-val">{created.code}</span>
            <button type="button" className="btn btn-ghost btn-sm" onClick={copy}>
              {copied ? t('createClan.copied') : t('createClan.copy')}
            </button>
          </div>
          <div className="hint">{t('createClan.codeHint')}</div>
          <div className="form-actions">
            <button type="button" className="btn" onClick={() => onCreated(created.id)}>
              {t('clans.enter')} →
            </button>
          </div>
        </div>
      ) : (
        <form className="form" onSubmit={submit}>
          <div className="form-row">
            <label htmlFor="create-clan-name">{t('createClan.name')}</label>
            <input
              id="create-clan-name"
              autoFocus
              autoComplete="off"
              placeholder="Redhollow"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          {error && <div className="form-err">{error}</div>}
          <div className="form-actions">
            <button type="submit" className="btn" disabled={busy || !trimmed}>
              {busy ? t('createClan.creating') : t('createClan.submit')}
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
