import { create } from 'zustand';
import { getMe } from '../api/endpoints';
import type { Membership, User } from '../api/records';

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

const TOKEN_KEY = 'th_token';

function storedToken(): string | null {
  try {
    return localStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

/** The signed-in state shared by every page. */
export const useAuth = create<AuthState>((set, get) => ({
  token: storedToken(),
  user: null,
  memberships: [],
  status: 'idle',
  setToken: (token) => {
    localStorage.setItem(TOKEN_KEY, token);
    set({ token });
  },
  logout: () => {
    localStorage.removeItem(TOKEN_KEY);
    set({ token: null, user: null, memberships: [], status: 'idle' });
  },
  refresh: async () => {
    const { token } = get();
    if (!token) return;
    set({ status: 'loading' });
    try {
      const me = await getMe();
      set({ user: me.user, memberships: me.memberships, status: 'ready' });
    } catch {
      get().logout();
      set({ status: 'error' });
    }
  },
}));

/** True while a non-empty token is held. */
export function hasToken(token: string | null): boolean {
  return typeof token === 'string' && token !== '';
}
