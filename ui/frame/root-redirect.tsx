import { useState } from 'react';
import { Navigate } from 'react-router';
import { hasToken, useAuth } from '../auth/use-auth';

/** "/": to the clan list when signed in, else to the sign-in page; decided once. */
export function RootRedirect() {
  const [target] = useState(() => (hasToken(useAuth.getState().token) ? '/clans' : '/login'));
  return <Navigate to={target} replace />;
}
