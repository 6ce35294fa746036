import { useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import type { User } from '../api/records';
import { useAuth } from '../auth/use-auth';
import { useClickOutside } from '../theme/use-click-outside';
import { avatarLetter, shownUserName } from './person-name';

/** The signed-in user's chip with the settings and sign-out menu. */
export function ProfileMenu({ user }: { user: User | null }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const logout = useAuth((s) => s.logout);
  const [open, setOpen] = useState(false);
  const wrapRef = useClickOutside<HTMLDivElement>(() => setOpen(false));
  const buttonRef = useRef<HTMLButtonElement>(null);
  const name = shownUserName(user);

  const openSettings = () => {
    setOpen(false);
    navigate('/settings');
  };
  const signOut = () => {
    setOpen(false);
    logout();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && open) {
      setOpen(false);
      buttonRef.current?.focus();
    }
  };

  return (
    <div className="profile-wrap" ref={wrapRef} onKeyDown={onKeyDown}>
      <button
        ref={buttonRef}
        type="button"
        className="user-chip profile-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <span className="avatar">{avatarLetter(name)}</span>
        <span className="pname">{name}</span>
        <span className="caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <div className="dropdown right" role="menu">
          <button type="button" role="menuitem" className="dd-item" onClick={openSettings}>
            <span className="dd-ic" aria-hidden="true">
              ⚙
            </span>
            {t('profile.settings')}
          </button>
          <div className="dd-sep" role="separator" />
          <button type="button" role="menuitem" className="dd-item danger" onClick={signOut}>
            <span className="dd-ic" aria-hidden="true">
              ⏻
            </span>
            {t('profile.signOut')}
          </button>
        </div>
      )}
    </div>
  );
}
