// Restart and exit: loaded on first use with a dynamic import().
import { invoke } from './bridge';

/** Ends the program and starts it again with the same arguments. */
export async function relaunch(): Promise<void> {
  await invoke<null>('process.restart');
}

/** Ends the program with `code` (0 to 255). */
export async function exit(code = 0): Promise<void> {
  await invoke<null>('process.exit', { code });
}
