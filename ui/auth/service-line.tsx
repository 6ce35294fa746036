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

/** "Service: host · change" under the sign-in buttons of the desktop app. */
export function ServiceLine() {
  const { t } = useTranslation();
  useServiceAddress((state) => state.chosen); // re-render on a change
  const [changing, setChanging] = useState(false);
  return (
    <p className="service-line">
      {t('service.label')}: <b className="mono">{serviceLabel(currentServiceUrl())}</b> ·{' '}
      <button type="button" className="link-btn" onClick={() => setChanging(true)}>
        {t('service.change')}
      </button>
      {changing && <ServiceAddressDialog onClose={() => setChanging(false)} />}
    </p>
  );
}

/** The settings row for the service address (desktop app only). */
export function ServiceSetting() {
  const { t } = useTranslation();
  useServiceAddress((state) => state.chosen);
  const [changing, setChanging] = useState(false);
  return (
    <div className="setrow">
      <div className="lab">
        <div className="t">{t('service.label')}</div>
        <div className="d">{t('service.settingHint')}</div>
      </div>
      <div className="ctl service-ctl">
        <span className="mono service-now">{currentServiceUrl()}</span>
        <button type="button" className="btn btn-ghost" onClick={() => setChanging(true)}>
          {t('service.changeButton')}
        </button>
      </div>
      {changing && <ServiceAddressDialog onClose={() => setChanging(false)} />}
    </div>
  );
}
