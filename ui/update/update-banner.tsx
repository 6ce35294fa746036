import type { UpdateState } from './update-flow';

/** The banner's text for a state; null when nothing is shown. Fixed English, not translated. */
export function updateBannerText({ status, version }: UpdateState): string | null {
  if (status === 'downloading') return `Updating to v${version ?? ''}…`;
  if (status === 'done') return 'Restarting…';
  return null;
}

/** The corner banner of the update flow, shown while downloading and when done. */
export function UpdateBanner({ state }: { state: UpdateState }) {
  const text = updateBannerText(state);
  if (text === null) return null;
  return (
    <div className="update-banner" role="status">
      {text}
    </div>
  );
}
