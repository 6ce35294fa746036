import { useTranslation } from 'react-i18next';
import { Navigate } from 'react-router';
import { currentServiceUrl, useServiceAddress } from '../api/config';
import { LanguageSelector } from '../i18n/language-selector';
import { ThemeSwatches } from '../theme/theme-pickers';
import { serviceHostName } from './service-host-name';
import { ServiceLine } from './service-line';
import { insideDesktopHost, startDiscordSignIn, startGoogleSignIn } from './sign-in';
import { useSignInProviders } from './sign-in-providers';
import { hasToken, useAuth } from './use-auth';

const BUILD_LABEL = 'v0.1.1';

/** One provider's sign-in button, in the provider's own colours. */
function ProviderButton(props: {
  name: string;
  mark: string;
  label: string;
  onPress: () => Promise<void>;
}) {
  return (
    <button type="button" className={`btn btn-${props.name}`} onClick={() => void props.onPress()}>
      <span className="g" aria-hidden="true">
        {props.mark}
      </span>{' '}
      {props.label}
    </button>
  );
}

/** "/login": the sign-in card. Follows the token, so a sign-in from any side moves it on. */
export function LoginPage() {
  const { t } = useTranslation();
  const token = useAuth((state) => state.token);
  useServiceAddress((state) => state.chosen); // the footer names the current service
  const providers = useSignInProviders();
  if (hasToken(token)) return <Navigate to="/clans" replace />;

  return (
    <>
      <div className="login-top">
        <ThemeSwatches label={t('login.theme')} />
        <LanguageSelector />
      </div>
      <div className="ring" aria-hidden="true" />
      <main className="login-wrap">
        <div className="login panel bracket">
          <div className="top">
            <div className="reticle" aria-hidden="true" />
            <h1>
              BRASK<span className="sl">//</span>TALLYHOLD
            </h1>
            <div className="tagline">{t('brand.tagline')}</div>
          </div>
          <div className="body">
            <p className="lead">{t('login.lead')}</p>
            {providers.includes('google') && (
              <ProviderButton
                name="google"
                mark="G"
                label={t('login.google')}
                onPress={startGoogleSignIn}
              />
            )}
            {providers.includes('discord') && (
              <ProviderButton
                name="discord"
                mark="D"
                label={t('login.discord')}
                onPress={startDiscordSignIn}
              />
            )}
            <p className="note">{t('login.note')}</p>
            {insideDesktopHost() && <ServiceLine />}
          </div>
        </div>
      </main>
      <footer className="statusline">
        <span>
          {t('status.node')} · <b>{serviceHostName(currentServiceUrl())}</b>
        </span>
        <span>
          {t('status.status')} · <b>{t('status.online')}</b>
        </span>
        <span>
          {t('status.build')} {BUILD_LABEL}
        </span>
      </footer>
    </>
  );
}
