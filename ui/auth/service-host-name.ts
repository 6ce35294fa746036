/** The host part of a service address (no scheme, no port), or "" when it is not an address. */
export function serviceHostName(baseUrl: string): string {
  try {
    return new URL(baseUrl).hostname;
  } catch {
    return '';
  }
}
