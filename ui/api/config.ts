/** Origin of the Tallyhold service (scheme and host, no trailing slash), fixed at build time. */
export const SERVICE_BASE_URL: string = __SERVICE_URL__;
