// A stand-in for the desktop host in component tests: the marker and a
// message handler that records every call and answers from a table.
import { vi } from 'vitest';

export type HostCall = { cmd: string; args: Record<string, unknown> };
export type HostAnswers = Record<string, (call: HostCall) => unknown>;

/**
 * Installs the host. `answers` is read at each call, so a test may change an
 * entry later; a command without one is refused, as the host refuses it.
 */
export function installFakeHost(answers: HostAnswers) {
  const calls: HostCall[] = [];
  const postMessage = vi.fn(async (call: HostCall) => {
    calls.push(call);
    const answer = answers[call.cmd];
    if (!answer) throw new Error(`unknown command: ${call.cmd}`);
    return answer(call);
  });
  window.isDesktopHost = true;
  window.webkit = { messageHandlers: { tallyhold: { postMessage } } };
  return { calls, postMessage };
}

export function removeFakeHost(): void {
  delete window.isDesktopHost;
  delete window.webkit;
}
