// Asks an address whether a Tallyhold service answers there, before the
// desktop app keeps it: its public list of sign-in providers is the mark.

export type ProbeResult = 'ok' | 'unreachable' | 'not-a-service';

const PROBE_PATH = '/api/v1/auth/providers';
const PROBE_TIMEOUT_MS = 10000;

/** True for the reply a Tallyhold service gives on its providers address. */
export function isProvidersReply(body: unknown): boolean {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return false;
  const providers = (body as { providers?: unknown }).providers;
  return Array.isArray(providers) && providers.every((name) => typeof name === 'string');
}

/**
 * Probes `origin` (already checked by parseServiceAddress). No reply at all,
 * or none within the time limit, is "unreachable"; any other reply than the
 * service's (a redirect, an error status, a page) is "not-a-service".
 */
export async function probeService(
  origin: string,
  fetchImpl: typeof fetch = fetch,
  timeoutMs = PROBE_TIMEOUT_MS,
): Promise<ProbeResult> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    let response: Response;
    try {
      response = await fetchImpl(origin + PROBE_PATH, {
        redirect: 'manual',
        cache: 'no-store',
        credentials: 'omit',
        signal: controller.signal,
      });
    } catch {
      return 'unreachable';
    }
    if (response.status !== 200) return 'not-a-service';
    try {
      return isProvidersReply(JSON.parse(await response.text())) ? 'ok' : 'not-a-service';
    } catch {
      return controller.signal.aborted ? 'unreachable' : 'not-a-service';
    }
  } finally {
    clearTimeout(timer);
  }
}
