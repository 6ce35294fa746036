// Host dialogs: loaded on first use with a dynamic import().
import { invoke } from './bridge';

export interface SaveOutcome {
  /** False when the user closed the dialog without choosing a place. */
  saved: boolean;
  /** Where the file was written. */
  path?: string;
}

/**
 * Asks where to save `content` (offering `suggestedName`) and writes it there
 * as UTF-8. Rejects with the host's text when the file could not be written;
 * nothing half-written is left behind.
 */
export async function saveTextFile(suggestedName: string, content: string): Promise<SaveOutcome> {
  return invoke<SaveOutcome>('dialog.save', { suggestedName, content });
}
