import type { ReactNode } from 'react';
import { Navigate } from 'react-router';
import { hasToken, useAuth } from '../auth/use-auth';

/**
 * Shows its child while a token is held. Subscribes to the token, so signing
 * out anywhere below lands on the sign-in page at once.
 */
export function AuthGuard({ children }: { children: ReactNode }) {
  const token = useAuth((s) => s.token);
  if (!hasToken(token)) return <Navigate to="/login" replace />;
  return <>{children}</>;
}
