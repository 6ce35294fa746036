import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { ServiceSetting } from '../auth/service-line';
import { insideDesktopHost } from '../host/bridge';
import { LanguageSelector } from '../i18n/language-selector';
import { ThemeOptions } from '../theme/theme-pickers';

/**
 * Theme and language, applied and stored the moment they are picked, and in
 * the desktop app the service address, kept once it has answered. Back steps
 * back in history; opened as the first entry (no page of ours before it) it
 * goes to the clan list instead of leaving the interface.
 */
export function SettingsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const back = () => {
    if (location.key === 'default') navigate('/clans', { replace: true });
    else navigate(-1);
  };

  return (
    <div className="settings-wrap">
      <div className="settings-hbar">
        <button type="button" className="btn btn-ghost" onClick={back}>
          ← {t('settings.back')}
        </button>
        <div className="spacer" />
      </div>
      <div className="settings-body">
        <h1 className="title">{t('settings.title')}</h1>
        <div className="panel">
          <div className="panel-b setgrid">
            <div className="setrow">
              <div className="lab">
                <div className="t">{t('settings.appearance')}</div>
                <div className="d">{t('settings.appearanceHint')}</div>
              </div>
              <div className="ctl">
                <ThemeOptions />
              </div>
            </div>
            <div className="setrow">
              <div className="lab">
                <div className="t">{t('settings.language')}</div>
                <div className="d">{t('settings.languageHint')}</div>
              </div>
              <div className="ctl">
                <LanguageSelector />
              </div>
            </div>
            {insideDesktopHost() && <ServiceSetting />}
          </div>
        </div>
      </div>
    </div>
  );
}
