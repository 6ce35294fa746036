/** A request that reached the service and came back with a status outside 200-299. */
export class ApiError extends Error {
  readonly status: number;

  constructor(status: number, message: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/** The text a form shows for a failed request: the service's message, else "error". */
export function failureText(error: unknown): string {
  return isApiError(error) ? error.message : 'error';
}
