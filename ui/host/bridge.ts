// The page side of the desktop bridge: calls to the host, and the receiver
// the host uses to hand events and progress messages back to the page.
// Nothing here touches the bridge outside the desktop host.

interface HostMessageHandler {
  postMessage(message: { cmd: string; args: unknown }): Promise<unknown>;
}

/** What the host calls with evaluated script; one per page. */
export interface BridgeReceiver {
  deliverEvent(subscriptionId: number, message: unknown): void;
  deliverChannel(channelId: number, message: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tallyhold?: HostMessageHandler } };
    __TALLYHOLD_BRIDGE__?: BridgeReceiver;
  }
}

/** An event as a subscriber sees it. */
export interface HostEvent<T = unknown> {
  payload: T;
}

export type HostEventHandler<T = unknown> = (event: HostEvent<T>) => void;

/** True when the page runs inside the desktop host, which sets the marker before any script. */
export function insideDesktopHost(): boolean {
  return typeof window !== 'undefined' && window.isDesktopHost === true;
}

const eventHandlers = new Map<number, HostEventHandler>();
const channels = new Map<number, Channel<unknown>>();
let nextChannelId = 1;

/** The host sends JSON either as an object literal or as text. */
function readMessage(message: unknown): unknown {
  if (typeof message !== 'string') return message;
  try {
    return JSON.parse(message);
  } catch {
    return undefined;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

const receiver: BridgeReceiver = {
  deliverEvent(subscriptionId, message) {
    const handler = eventHandlers.get(subscriptionId);
    const event = readMessage(message);
    if (!handler || !isObject(event)) return;
    handler({ payload: event.payload });
  },
  deliverChannel(channelId, message) {
    const envelope = readMessage(message);
    if (!isObject(envelope)) return;
    channels.get(channelId)?.receive(envelope);
  },
};

function installReceiver(): void {
  if (window.__TALLYHOLD_BRIDGE__ !== receiver) window.__TALLYHOLD_BRIDGE__ = receiver;
}

if (insideDesktopHost()) installReceiver();

/**
 * Calls a host operation with JSON arguments. Resolves with the host's JSON
 * result, rejects with an Error carrying the host's failure text. Outside the
 * desktop host it rejects without touching anything.
 */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const host = window.webkit?.messageHandlers?.tallyhold;
  if (!insideDesktopHost() || !host) throw new Error('not running inside the desktop host');
  installReceiver();
  // Serialised as JSON, so a Channel goes as its reference, not as data.
  const plainArgs: unknown = JSON.parse(JSON.stringify(args));
  try {
    return (await host.postMessage({ cmd, args: plainArgs })) as T;
  } catch (failure) {
    throw failure instanceof Error ? failure : new Error(String(failure));
  }
}

/** Routes events of one host subscription id to a handler (used by the event glue). */
export function addEventHandler(subscriptionId: number, handler: HostEventHandler): void {
  installReceiver();
  eventHandlers.set(subscriptionId, handler);
}

export function removeEventHandler(subscriptionId: number): void {
  eventHandlers.delete(subscriptionId);
}

/**
 * An ordered stream of messages from the host to one call. Messages carry a
 * running index from 0; they reach `onmessage` strictly in index order,
 * however they arrive, and the end marker closes the stream.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  onend: () => void;
  private next = 0;
  private ended = false;
  private readonly waiting = new Map<number, Record<string, unknown>>();

  constructor(onmessage: (message: T) => void = () => {}, onend: () => void = () => {}) {
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    this.onend = onend;
    channels.set(this.id, this as Channel<unknown>);
  }

  /** Takes one envelope, {index, message} or {index, end: true}, as the host sent it. */
  receive(envelope: Record<string, unknown>): void {
    const index = envelope.index;
    if (this.ended || typeof index !== 'number' || !Number.isInteger(index)) return;
    if (index < this.next || this.waiting.has(index)) return;
    this.waiting.set(index, envelope);
    for (let item = this.waiting.get(this.next); item; item = this.waiting.get(this.next)) {
      this.waiting.delete(this.next);
      this.next += 1;
      if (item.end === true) {
        this.close();
        this.onend();
        return;
      }
      this.onmessage(item.message as T);
    }
  }

  /** Stops delivery; later messages for this channel are dropped. */
  close(): void {
    this.ended = true;
    this.waiting.clear();
    channels.delete(this.id);
  }

  toJSON(): { __tallyholdChannel: number } {
    return { __tallyholdChannel: this.id };
  }
}

/** An object kept in the host between calls, named by its id. */
export class Resource {
  readonly rid: number;

  constructor(rid: number) {
    this.rid = rid;
  }

  /** Releases the host's object. */
  close(): Promise<void> {
    return invoke<void>('resources.close', { rid: this.rid });
  }

  toJSON(): number {
    return this.rid;
  }
}
