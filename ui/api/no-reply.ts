// Failures where the request got no reply at all (no connection, service
// down): the request layer marks them as they pass, unchanged, to the caller.

const noReply = new WeakSet<object>();

export function markNoReply(failure: unknown): void {
  // An abort is the caller's own doing, not the service's absence.
  if (typeof failure !== 'object' || failure === null) return;
  if ((failure as { name?: unknown }).name === 'AbortError') return;
  noReply.add(failure);
}

/** True when the failure came from a request that the service never answered. */
export function isNoReply(failure: unknown): boolean {
  return typeof failure === 'object' && failure !== null && noReply.has(failure);
}
