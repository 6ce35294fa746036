import { create } from 'zustand';
import { getMe } from '../api/endpoints';
import { isNoReply } from '../api/no-reply';
import type { Membership, User } from '../api/records';
import { readStoredToken, writeStoredToken } from '../api/stored-token';

export type AuthStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface AuthState {
  token: string | null;
  user: User | null;
  memberships: Membership[];
  status: AuthStatus;
  setToken: (token: string) => void;
  logout: () => void;
  refresh: () => Promise<void>;
}

/** The signed-in state shared by every page. */
export const useAuth = create<AuthState>((set, get) => ({
  token: readStoredToken(),
  user: null,
  memberships: [],
  status: 'idle',
  // Storage may refuse writes (blocked, full): the state still changes, so the
  // user stays signed in (or out) for the life of the page.
  setToken: (token) => {
    writeStoredToken(token);
    set({ token });
  },
  logout: () => {
    writeStoredToken(null);
    set({ token: null, user: null, memberships: [], status: 'idle' });
  },
  refresh: async () => {
    const { token } = get();
    if (!token) return;
    set({ status: 'loading' });
    try {
      const me = await getMe();
      set({ user: me.user, memberships: me.memberships, status: 'ready' });
    } catch (failure) {
      // The service out of reach says nothing about the token: keep it (and
      // what was loaded), so an offline start stays signed in. "error" while
      // a token is held reads as "unreachable".
      if (!isNoReply(failure)) get().logout();
      set({ status: 'error' });
    }
  },
}));

/** True while a non-empty token is held. */
export function hasToken(token: string | null): boolean {
  return typeof token === 'string' && token !== '';
}

/** Signed in, but the last load of the user got no reply: the service is out of reach. */
export function isUnreachable(state: Pick<AuthState, 'token' | 'status'>): boolean {
  return state.status === 'error' && hasToken(state.token);
}
