import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { BUILT_IN_SERVICE_URL, currentServiceUrl } from '../api/config';
import { parseServiceAddress } from '../api/service-address';
import { probeService } from '../api/service-probe';
import { Modal } from '../theme/modal';
import { changeServiceAddress } from './change-service';

const PROBLEM_TEXT = {
  invalid: 'service.errInvalid',
  insecure: 'service.errInsecure',
  unreachable: 'service.errUnreachable',
  'not-a-service': 'service.errNotService',
} as const;

type Problem = keyof typeof PROBLEM_TEXT;

/**
 * Changes the desktop app's service address: the address is checked (form,
 * then a live probe) before it is kept; keeping another one signs out.
 */
export function ServiceAddressDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const current = currentServiceUrl();
  const [text, setText] = useState(current);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  // A probe that answers after the dialog closed keeps nothing.
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const parsed = parseServiceAddress(text, BUILT_IN_SERVICE_URL);
    if (!parsed.ok) {
      setProblem(parsed.problem);
      return;
    }
    if (parsed.origin === current) {
      onClose();
      return;
    }
    setBusy(true);
    setProblem(null);
    const result = await probeService(parsed.origin);
    if (!open.current) return;
    setBusy(false);
    if (result !== 'ok') {
      setProblem(result);
      return;
    }
    changeServiceAddress(parsed.origin);
    onClose();
  };

  const useBuiltIn = () => {
    changeServiceAddress(null);
    onClose();
  };

  return (
    <Modal title={t('service.title')} onClose={onClose}>
      <form className="form" onSubmit={submit} noValidate>
        <div className="hint">{t('service.hint')}</div>
        <div className="form-row">
          <label htmlFor="service-address">{t('service.field')}</label>
          <input
            id="service-address"
            className="mono"
            type="url"
            inputMode="url"
            autoFocus
            autoComplete="off"
            spellCheck={false}
            maxLength={2048}
            placeholder="https://tallyhold.example.org"
            value={text}
            aria-invalid={problem !== null}
            aria-describedby={problem ? 'service-address-problem' : undefined}
            onChange={(event) => {
              setText(event.target.value);
              setProblem(null);
            }}
          />
        </div>
        {problem && (
          <div id="service-address-problem" className="form-err" role="alert">
            {t(PROBLEM_TEXT[problem])}
          </div>
        )}
        <div className="form-actions">
          {current !== BUILT_IN_SERVICE_URL && (
            <button type="button" className="btn btn-ghost" onClick={useBuiltIn} disabled={busy}>
              {t('service.useDefault')}
            </button>
          )}
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            {t('service.cancel')}
          </button>
          <button type="submit" className="btn" disabled={busy || text.trim() === ''}>
            {busy ? t('service.checking') : t('service.save')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
