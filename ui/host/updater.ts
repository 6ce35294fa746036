// Self-update: loaded on first use with a dynamic import().
import { Channel, invoke } from './bridge';

/** What the host reports on a download's progress channel. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** An update the service offers, kept in the host as the resource `rid`. */
export interface Update {
  rid: number;
  currentVersion: string;
  /** The offered version, without a leading "v". */
  version: string;
  date: string | null;
  notes: string | null;
  /** The manifest as the service sent it. */
  manifest: unknown;
}

function isUpdate(value: unknown): value is Update {
  if (typeof value !== 'object' || value === null) return false;
  const update = value as Record<string, unknown>;
  return Number.isInteger(update.rid) && typeof update.version === 'string';
}

/** Asks the host whether the service offers a newer version; null when it does not. */
export async function check(): Promise<Update | null> {
  const answer = await invoke<unknown>('update.check');
  if (answer === null || answer === undefined) return null;
  if (!isUpdate(answer)) throw new Error('the host described the update in an unknown form');
  return answer;
}

/** Downloads the update and checks its signature; the host keeps the installer. */
export async function download(
  update: Update,
  onEvent: (event: DownloadEvent) => void = () => {},
): Promise<void> {
  await invoke<null>('update.download', { rid: update.rid, onEvent: new Channel(onEvent) });
}

/** Installs what download() verified. */
export async function install(update: Update): Promise<void> {
  await invoke<null>('update.install', { rid: update.rid });
}

/**
 * Downloads, verifies and installs in one call. Where installing ends the
 * process, this never returns; on Linux it returns once the new program is
 * in place, and a restart starts it.
 */
export async function downloadAndInstall(
  update: Update,
  onEvent: (event: DownloadEvent) => void = () => {},
): Promise<void> {
  await invoke<null>('update.download_and_install', {
    rid: update.rid,
    onEvent: new Channel(onEvent),
  });
}
