import { useEffect } from 'react';
import { create } from 'zustand';
import { insideDesktopHost } from '../host/bridge';
import { UpdateBanner } from './update-banner';
import { IDLE, startUpdateFlowOnce, type UpdateFlowDeps, type UpdateState } from './update-flow';

/** How long "Restarting…" stays before the restart, so it can be read. */
export const RESTART_NOTICE_MS = 750;

const useUpdateState = create<UpdateState>(() => IDLE);

// Mounted notices; the flow counts as torn down when none is left.
let mounted = 0;

function pageDeps(): UpdateFlowDeps {
  return {
    insideDesktopHost,
    storage: localStorage,
    loadGlue: async () => {
      const [updater, process] = await Promise.all([
        import('../host/updater'),
        import('../host/process'),
      ]);
      // No progress handler: the banner shows no figures.
      return {
        check: updater.check,
        downloadAndInstall: (update) => updater.downloadAndInstall(update),
        relaunch: process.relaunch,
      };
    },
    setState: (state) => useUpdateState.setState(state, true),
    tornDown: () => mounted === 0,
    log: (label, failure) => console.error(label, failure),
    settle: () =>
      new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, RESTART_NOTICE_MS))),
  };
}

/**
 * The update flow's place at the top of the interface: starts the flow once
 * per page life (inside the desktop host only) and shows its banner.
 */
export function UpdateNotice({ deps = pageDeps }: { deps?: () => UpdateFlowDeps }) {
  const state = useUpdateState();
  useEffect(() => {
    mounted += 1;
    startUpdateFlowOnce(deps());
    return () => {
      mounted -= 1;
    };
  }, [deps]);
  return <UpdateBanner state={state} />;
}
