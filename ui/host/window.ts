// Host windows: loaded on first use with a dynamic import().
import { invoke } from './bridge';

/** What a new top-level window with its own web view is opened with. */
export interface WindowOptions {
  /** Absolute address the window loads directly. */
  url: string;
  title: string;
  width: number;
  height: number;
  center: boolean;
  resizable: boolean;
  userAgent: string;
}

/**
 * Opens a further window labelled `label`. Returns at once: the host creates
 * the window on its own, and its outcome (including a refusal because the
 * label is taken) is not reported back.
 */
export function openWindow(label: string, options: WindowOptions): void {
  invoke<null>('window.create', { label, ...options }).catch(() => undefined);
}
