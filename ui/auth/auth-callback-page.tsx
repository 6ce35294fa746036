import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { tokenFromAddress } from './callback-token';
import { useAuth } from './use-auth';

/** "/auth/callback": where the browser sign-in comes back with its token. */
export function AuthCallbackPage() {
  const { t } = useTranslation();
  const { search, hash } = useLocation();
  const navigate = useNavigate();
  const handled = useRef(false);

  useEffect(() => {
    if (handled.current) return;
    handled.current = true;
    const token = tokenFromAddress(search, hash);
    if (token) {
      useAuth.getState().setToken(token);
      // Replacing keeps the token out of the back history.
      navigate('/clans', { replace: true });
    } else {
      navigate('/login', { replace: true });
    }
  }, [search, hash, navigate]);

  return (
    <div className="login-wrap">
      <div className="mono dim">{t('common.loading')}</div>
    </div>
  );
}
