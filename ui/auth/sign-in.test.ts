import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  DESKTOP_USER_AGENT,
  insideDesktopHost,
  signInUrl,
  startDiscordSignIn,
  startGoogleSignIn,
} from './sign-in';
import { useAuth } from './use-auth';
import {
  installFakeHost,
  removeFakeHost,
  type HostAnswers,
  type HostCall,
} from '../test/fake-host';

describe('signInUrl', () => {
  it.each([
    [
      'the loopback target, colons and slashes escaped',
      'http://127.0.0.1:43117/callback',
      'http%3A%2F%2F127.0.0.1%3A43117%2Fcallback',
    ],
    [
      'the browser callback',
      'https://app.example.com/auth/callback',
      'https%3A%2F%2Fapp.example.com%2Fauth%2Fcallback',
    ],
    ['query characters', 'http://x/cb?a=1&b=2#f', 'http%3A%2F%2Fx%2Fcb%3Fa%3D1%26b%3D2%23f'],
    ['spaces, "+" and accents', 'a b+ñ', 'a%20b%2B%C3%B1'],
    ["the unreserved marks - _ . ! ~ * ' ( )", "-_.!~*'()", "-_.!~*'()"],
  ])('encodes %s as one query value', (_name, target, encoded) => {
    expect(signInUrl(target)).toBe(`http://service.test/api/v1/auth/google?redirect=${encoded}`);
    expect(signInUrl(target, 'discord')).toBe(
      `http://service.test/api/v1/auth/discord?redirect=${encoded}`,
    );
  });
});

describe('the desktop sequence', () => {
  let calls: HostCall[];
  let answers: HostAnswers;
  let tokenWhenUnsubscribed: string | null | undefined;

  beforeEach(() => {
    tokenWhenUnsubscribed = undefined;
    useAuth.setState({ token: null, user: null, memberships: [], status: 'idle' });
    answers = {
      oauth_loopback: () => 43117,
      'event.listen': () => 9,
      'event.unlisten': () => {
        tokenWhenUnsubscribed = localStorage.getItem('th_token');
        return null;
      },
      'window.create': () => null,
    };
    calls = installFakeHost(answers).calls;
  });

  afterEach(removeFakeHost);

  const deliver = (id: number, payload: unknown) =>
    window.__TALLYHOLD_BRIDGE__!.deliverEvent(id, { event: 'oauth-token', payload });

  it('is chosen by the host marker', () => {
    expect(insideDesktopHost()).toBe(true);
  });

  it('starts the receiver, subscribes, then opens the sign-in window, and returns at once', async () => {
    await startGoogleSignIn();
    expect(calls).toEqual([
      { cmd: 'oauth_loopback', args: {} },
      { cmd: 'event.listen', args: { event: 'oauth-token' } },
      {
        cmd: 'window.create',
        args: {
          label: 'oauth',
          url: 'http://service.test/api/v1/auth/google?redirect=http%3A%2F%2F127.0.0.1%3A43117%2Fcallback',
          title: 'Sign in with Google',
          width: 480,
          height: 660,
          center: true,
          resizable: false,
          userAgent:
            'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36',
        },
      },
    ]);
    expect(DESKTOP_USER_AGENT).toBe(calls[2].args.userAgent);
    expect(useAuth.getState().token).toBeNull();
  });

  it('the Discord button runs the same sequence at Discord’s sign-in address', async () => {
    await startDiscordSignIn();
    expect(calls.map((c) => c.cmd)).toEqual(['oauth_loopback', 'event.listen', 'window.create']);
    expect(calls[2].args).toEqual({
      label: 'oauth',
      url: 'http://service.test/api/v1/auth/discord?redirect=http%3A%2F%2F127.0.0.1%3A43117%2Fcallback',
      title: 'Sign in with Discord',
      width: 480,
      height: 660,
      center: true,
      resizable: false,
      userAgent: DESKTOP_USER_AGENT,
    });
    deliver(9, 'tok-discord');
    expect(calls.at(-1)).toEqual({ cmd: 'event.unlisten', args: { event: 'oauth-token', id: 9 } });
    expect(useAuth.getState().token).toBe('tok-discord');
  });

  it('the first token event ends the subscription first, then stores the token', async () => {
    await startGoogleSignIn();
    deliver(9, 'tok-desktop');
    expect(calls.at(-1)).toEqual({ cmd: 'event.unlisten', args: { event: 'oauth-token', id: 9 } });
    expect(tokenWhenUnsubscribed).toBeNull();
    expect(localStorage.getItem('th_token')).toBe('tok-desktop');
    expect(useAuth.getState().token).toBe('tok-desktop');

    deliver(9, 'second');
    expect(useAuth.getState().token).toBe('tok-desktop');
    expect(calls.filter((c) => c.cmd === 'event.unlisten')).toHaveLength(1);
  });

  it('a payload that is not a token text is ignored and the subscription keeps waiting', async () => {
    await startGoogleSignIn();
    deliver(9, { token: 'x' });
    deliver(9, '');
    expect(useAuth.getState().token).toBeNull();
    deliver(9, 'real');
    expect(useAuth.getState().token).toBe('real');
  });

  it('two attempts both waiting store the same token and each ends its own subscription', async () => {
    let id = 20;
    answers['event.listen'] = () => id++;
    await startGoogleSignIn();
    await startGoogleSignIn();
    deliver(20, 'shared');
    deliver(21, 'shared');
    expect(useAuth.getState().token).toBe('shared');
    expect(calls.filter((c) => c.cmd === 'event.unlisten').map((c) => c.args.id)).toEqual([20, 21]);
  });

  it('a failed receiver start ends the sequence quietly: no subscription, no window', async () => {
    answers.oauth_loopback = () => {
      throw new Error('Address already in use (os error 98)');
    };
    await expect(startGoogleSignIn()).resolves.toBeUndefined();
    expect(calls.map((c) => c.cmd)).toEqual(['oauth_loopback']);
  });

  it('a refused window leaves the subscription waiting for a token', async () => {
    answers['window.create'] = () => {
      throw new Error('a window labelled "oauth" already exists');
    };
    await expect(startGoogleSignIn()).resolves.toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    deliver(9, 'late-token');
    expect(useAuth.getState().token).toBe('late-token');
  });
});
