export { apiReport, apiRequest } from './request';
export type { ApiRequestOptions } from './request';
export { ApiError, isApiError, failureText } from './api-error';
export { isNoReply } from './no-reply';
export { currentServiceUrl } from './config';
export * from './records';
export * from './endpoints';
