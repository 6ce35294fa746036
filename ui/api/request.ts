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

/**
 * The one way the interface talks to the service. The token is read from
 * storage on every call so that signing in or out applies to the next request.
 */
export async function apiRequest<T = unknown>(
  path: string,
  options: ApiRequestOptions = {},
): Promise<T> {
  const token = readStoredToken();
  let response: Response;
  try {
    response = await fetch(currentServiceUrl() + path, {
      ...options,
      headers: buildHeaders(options, token),
    });
  } catch (failure) {
    markNoReply(failure);
    throw failure;
  }
  if (response.status < 200 || response.status > 299) {
    throw new ApiError(response.status, await errorMessage(response));
  }
  if (response.status === 204) return undefined as T;
  return JSON.parse(await response.text()) as T;
}
