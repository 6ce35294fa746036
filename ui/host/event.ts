// Host events: loaded on first use with a dynamic import().
import { addEventHandler, invoke, removeEventHandler, type HostEventHandler } from './bridge';

/** Ends a subscription: the handler goes at once, then the host is told. */
export type Unlisten = () => Promise<void>;

/**
 * Subscribes to a host event from any window. Resolves, once the host has
 * the subscription in place, with the function that ends it.
 */
export async function listen<T = unknown>(
  event: string,
  handler: HostEventHandler<T>,
): Promise<Unlisten> {
  const id = await invoke<number>('event.listen', { event });
  addEventHandler(id, handler as HostEventHandler);
  let ended = false;
  return async () => {
    if (ended) return;
    ended = true;
    removeEventHandler(id);
    await invoke<null>('event.unlisten', { event, id });
  };
}

/** Sends an event to every page that listens to it. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke<null>('event.emit', { event, payload: payload ?? null });
}

/** Sends an event to the pages of one window, named by its label. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke<null>('event.emit_to', { target, event, payload: payload ?? null });
}
