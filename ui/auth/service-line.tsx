import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { currentServiceUrl, useServiceAddress } from '../api/config';
import { ServiceAddressDialog } from './service-address-dialog';

/** Host and port of a service address, as the user recognises it. */
export function serviceLabel(baseUrl: string): string {
  try {
    return new URL(baseUrl).host;
  } catch {
    return baseUrl;
  }
}

/** A button that opens the service address dialog, which it owns. */
function ChangeServiceButton({ className, label }: { className: string; label: string }) {
  const [changing, setChanging] = useState(false);
  return (
    <>
      <button type="button" className={className} onClick={() => setChanging(true)}>
        {label}
      </button>
      {changing && <ServiceAddressDialog onClose={() => setChanging(false)} />}
    </>
  );
}

/** "Service: host · change" under the sign-in buttons of the desktop app. */
export function ServiceLine() {
  const { t } = useTranslation();
  useServiceAddress((state) => state.chosen); // re-render on a change
  return (
    <p className="service-line">
      {t('service.label')}: <b className="mono">{serviceLabel(currentServiceUrl())}</b> ·{' '}
      <ChangeServiceButton className="link-btn" label={t('service.change')} />
    </p>
  );
}

/** The settings row for the service address (desktop app only). */
export function ServiceSetting() {
  const { t } = useTranslation();
  useServiceAddress((state) => state.chosen);
  return (
    <div className="setrow">
      <div className="lab">
        <div className="t">{t('service.label')}</div>
        <div className="d">{t('service.settingHint')}</div>
      </div>
      <div className="ctl service-ctl">
        <span className="mono service-now">{currentServiceUrl()}</span>
        <ChangeServiceButton className="btn btn-ghost" label={t('service.changeButton')} />
      </div>
    </div>
  );
}
