import { ApiError } from './api-error';
import { currentServiceUrl } from './config';
import { markNoReply } from './no-reply';
import { readStoredToken } from './stored-token';

export interface ApiRequestOptions extends Omit<RequestInit, 'headers' | 'body'> {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  return Object.keys(headers).some((key) => key.toLowerCase() === name);
}

function buildHeaders(options: ApiRequestOptions, token: string | null): Record<string, string> {
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(options.headers ?? {})) {
    if (name.toLowerCase() !== 'authorization' || !token) headers[name] = value;
  }
  if (!hasHeader(headers, 'content-type') && options.body) {
    headers['content-type'] = 'application/json';
  }
  if (token) headers['authorization'] = `Bearer ${token}`;
  return headers;
}

async function errorMessage(response: Response): Promise<string> {
  let body: unknown = null;
  try {
    const text = await response.text();
    body = text ? JSON.parse(text) : null;
  } catch {
    body = null;
  }
  if (body !== null && typeof body === 'object' && !Array.isArray(body)) {
    const error = (body as { error?: unknown }).error;
    if (error !== undefined && error !== null) {
      return typeof error === 'string' ? error : JSON.stringify(error);
    }
  }
  return response.statusText;
}

async function send(path: string, options: ApiRequestOptions): Promise<Response> {
  const token = readStoredToken();
  try {
    return await fetch(currentServiceUrl() + path, {
      ...options,
      headers: buildHeaders(options, token),
    });
  } catch (failure) {
    markNoReply(failure);
    throw failure;
  }
}

/**
 * The one way the interface talks to the service. The token is read from
 * storage on every call so that signing in or out applies to the next request.
 */
export async function apiRequest<T = unknown>(
  path: string,
  options: ApiRequestOptions = {},
): Promise<T> {
  const response = await send(path, options);
  if (response.status < 200 || response.status > 299) {
    throw new ApiError(response.status, await errorMessage(response));
  }
  if (response.status === 204) return undefined as T;
  return JSON.parse(await response.text()) as T;
}

/**
 * Like apiRequest, for routes whose refusals carry a report: a reply with one
 * of `reportStatuses` resolves with its status and JSON body instead of
 * failing. A refusal without a JSON body still fails as ApiError.
 */
export async function apiReport<T>(
  path: string,
  options: ApiRequestOptions,
  reportStatuses: readonly number[],
): Promise<{ status: number; body: T }> {
  const response = await send(path, options);
  const ok = response.status >= 200 && response.status <= 299;
  if (!ok && !reportStatuses.includes(response.status)) {
    throw new ApiError(response.status, await errorMessage(response));
  }
  const text = await response.text();
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    throw new ApiError(response.status, response.statusText);
  }
  // A refusal is a report only when it lists its errors; any other is a failure.
  const errors = (body as { errors?: unknown } | null)?.errors;
  if (!ok && !Array.isArray(errors)) {
    const error = (body as { error?: unknown } | null)?.error;
    throw new ApiError(response.status, typeof error === 'string' ? error : response.statusText);
  }
  return { status: response.status, body: body as T };
}
