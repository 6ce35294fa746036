import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { joinClan } from '../../api';
import { Modal } from '../../theme/modal';
import { JOIN_CODE_MAX, joinCodeInput } from './join-code';

/** Asks to join a clan with its invite code. */
export function JoinClanDialog({
  onClose,
  onJoined,
}: {
  onClose: () => void;
  onJoined: () => void;
}) {
  const { t } = useTranslation();
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  // Kept as a key so a language switch re-words the message.
  const [messageKey, setMessageKey] = useState('');
  const [joined, setJoined] = useState(false);
  const trimmed = code.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed || busy || joined) return;
    setBusy(true);
    setMessageKey('');
    try {
      await joinClan(trimmed);
      setJoined(true);
      setMessageKey('joinClan.requested');
      onJoined();
    } catch {
      // Whatever the service said, the user learns only that the code did not work.
      setMessageKey('joinClan.notFound');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal title={t('joinClan.title')} onClose={onClose}>
      <form className="form" onSubmit={submit}>
        <div className="form-row">
          <label htmlFor="join-clan-code">{t('joinClan.codeLabel')}</label>
          <input
            id="join-clan-code"
            className="mono"
            style={{ textTransform: 'uppercase', letterSpacing: '0.15em' }}
            autoFocus
            autoComplete="off"
            spellCheck={false}
            maxLength={JOIN_CODE_MAX}
            placeholder={t('joinClan.placeholder')}
            value={code}
            onChange={(event) => setCode(joinCodeInput(event.target.value))}
          />
        </div>
        {messageKey && (
          <div className={joined ? 'form-ok' : 'form-err'} role="status">
            {t(messageKey)}
          </div>
        )}
        <div className="form-actions">
          {/* Distinct keys: the Back button is a new element, not the submit button restyled. */}
          {joined ? (
            <button key="back" type="button" className="btn btn-ghost" onClick={onClose}>
              {t('settings.back')}
            </button>
          ) : (
            <button key="submit" type="submit" className="btn" disabled={busy || !trimmed}>
              {busy ? t('createClan.creating') : t('joinClan.join')}
            </button>
          )}
        </div>
      </form>
    </Modal>
  );
}
