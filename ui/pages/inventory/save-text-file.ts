// A text file handed to the user: in the desktop window through the host's
// save dialog, in a browser as a download.
import { insideDesktopHost } from '../../host/bridge';

export type SaveResult = { saved: false } | { saved: true; path?: string };

function download(name: string, content: string, type: string): void {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  document.body.append(link);
  link.click();
  link.remove();
  // The download has read the blob once the click's task is over.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/** Saves `content` as `name`; rejects with the host's reason when the desktop write failed. */
export async function saveTextFile(
  name: string,
  content: string,
  type: string,
): Promise<SaveResult> {
  if (!insideDesktopHost()) {
    download(name, content, type);
    return { saved: true };
  }
  const host = await import('../../host/dialog');
  const outcome = await host.saveTextFile(name, content);
  return outcome.saved ? { saved: true, path: outcome.path } : { saved: false };
}
