/**
 * A crafting time in seconds as "1h 5m" or "45m": whole hours rounded down,
 * the rest in minutes rounded half up. Nothing, zero or an unreadable value
 * gives "—".
 */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds === 0) {
    return '—';
  }
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds - hours * 3600) / 60 + 0.5);
  return hours >= 1 ? `${hours}h ${minutes}m` : `${minutes}m`;
}
