import { currentServiceUrl, useServiceAddress } from '../api/config';
import { useAuth } from './use-auth';

/**
 * Keeps a checked service address (null: the build's own). A token belongs to
 * the service that issued it, so moving to another service signs out.
 */
export function changeServiceAddress(origin: string | null): void {
  const before = currentServiceUrl();
  useServiceAddress.getState().choose(origin);
  if (currentServiceUrl() !== before) useAuth.getState().logout();
}
