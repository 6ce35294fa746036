// Helpers for component tests of the frame and the clan pages.
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter, useLocation, useNavigationType } from 'react-router';
import type { Membership, User } from '../api/records';
import { useAuth } from '../auth/use-auth';

/** Shows where the router is, so tests can assert redirects and their kind. */
function LocationProbe() {
  const location = useLocation();
  const type = useNavigationType();
  return (
    <output data-testid="location" data-navigation={type}>
      {location.pathname}
    </output>
  );
}

/** Renders `ui` in a memory router whose history holds `entries` (the last one current). */
export function renderAt(ui: ReactElement, ...entries: string[]) {
  return render(
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <LocationProbe />
      {ui}
    </MemoryRouter>,
  );
}

export function makeUser(over: Partial<User> = {}): User {
  return { display_name: 'Ana Ruiz', email: 'ana@brask.io', is_platform_admin: false, ...over };
}

export function makeMembership(over: Partial<Membership> = {}): Membership {
  return {
    org_id: '7',
    name: 'Red Hollow',
    slug: 'red-hollow',
    status: 'active',
    is_owner: false,
    roles: [],
    management_level: 'member',
    join_code: 'HXK7PQRT',
    ...over,
  };
}

/** Puts the signed-in state in place, as after a finished user load. */
export function signInAs(user: User | null, memberships: Membership[] = []) {
  localStorage.setItem('th_token', 'tok-1');
  useAuth.setState({ token: 'tok-1', user, memberships, status: 'ready' });
}

/** Back to the signed-out initial state. */
export function signOutState() {
  localStorage.removeItem('th_token');
  useAuth.setState({ token: null, user: null, memberships: [], status: 'idle' });
}
