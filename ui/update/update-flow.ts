// The update flow of one page life: ask the host once whether a newer
// version is offered, install it, restart. Pure apart from what it is handed.
import type { Update } from '../host/updater';

export type UpdateStatus = 'idle' | 'checking' | 'downloading' | 'done';

export interface UpdateState {
  status: UpdateStatus;
  /** The offered version, once known. */
  version: string | null;
}

export const IDLE: UpdateState = { status: 'idle', version: null };

/** Present ("1") only between an install that returned and the next start. */
export const JUST_UPDATED_SETTING = 'th-just-updated';

/** What the flow needs of the host, loaded on demand. */
export interface UpdateGlue {
  check(): Promise<Update | null>;
  downloadAndInstall(update: Update): Promise<void>;
  relaunch(): Promise<void>;
}

export interface UpdateFlowDeps {
  insideDesktopHost: () => boolean;
  storage: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;
  loadGlue: () => Promise<UpdateGlue>;
  setState: (state: UpdateState) => void;
  /** True once the interface's top-level element is gone. */
  tornDown: () => boolean;
  log: (label: string, failure: unknown) => void;
  /** Resolves once "Restarting…" has been on screen for a moment. */
  settle: () => Promise<void>;
}

/** Takes the marker an install left: true when this start must skip the check.
 *  Its presence counts, whatever its value. */
function takeJustUpdated(storage: UpdateFlowDeps['storage']): boolean {
  try {
    if (storage.getItem(JUST_UPDATED_SETTING) === null) return false;
    storage.removeItem(JUST_UPDATED_SETTING);
    return true;
  } catch {
    return false; // storage refused: as if nothing were stored
  }
}

function markJustUpdated(storage: UpdateFlowDeps['storage']): void {
  try {
    storage.setItem(JUST_UPDATED_SETTING, '1');
  } catch {
    // Storage refused: the next start checks again and finds this version.
  }
}

/** One run of the flow; never rejects. */
export async function runUpdateFlow(deps: UpdateFlowDeps): Promise<void> {
  if (!deps.insideDesktopHost()) return;
  if (takeJustUpdated(deps.storage)) return;
  try {
    const glue = await deps.loadGlue();
    if (deps.tornDown()) return;
    deps.setState({ status: 'checking', version: null });
    const update = await glue.check();
    if (deps.tornDown()) return;
    if (!update) {
      deps.setState(IDLE);
      return;
    }
    deps.setState({ status: 'downloading', version: update.version });
    await glue.downloadAndInstall(update);
    if (deps.tornDown()) return;
    deps.setState({ status: 'done', version: update.version });
    markJustUpdated(deps.storage);
    await deps.settle();
    await glue.relaunch();
  } catch (failure) {
    if (deps.tornDown()) return;
    deps.log('[updater]', failure);
    deps.setState(IDLE);
  }
}

let started = false;

/** Runs the flow once per page life; later calls return at once. */
export function startUpdateFlowOnce(deps: UpdateFlowDeps): void {
  if (started) return;
  started = true;
  void runUpdateFlow(deps);
}
