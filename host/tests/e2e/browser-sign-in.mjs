// The sign-in through the browser backend's sign-in window, as the browser
// and Wine end-to-end runs drive it: the Google button opens the window on
// the service's sign-in address, and the development sign-in, posted as the
// window would, returns to the host's loopback receiver.
import { spawnSync } from 'node:child_process';
import { expectEqual } from './checks.mjs';
import { waitFor } from './webdriver.mjs';

const curl = (args) => spawnSync('curl', ['-sS', ...args], { encoding: 'latin1' });
const pathOf = async (session) => new URL(await session.url()).pathname;

/**
 * Presses the Google button on the sign-in page; `signInWindows()` lists the
 * browser processes of the sign-in window. Returns that window's process and
 * the port of the receiver its return address names.
 */
export async function openSignInWindow(session, signInWindows, service) {
  await waitFor(async () => (await pathOf(session)) === '/login', {
    what: 'the sign-in page',
  });
  await session.click({ css: '.btn-google' });
  await waitFor(() => signInWindows().length === 1, { what: 'the sign-in window' });
  const [window] = signInWindows();
  const start = window.args.find((a) => a.startsWith('--app=')).slice('--app='.length);
  if (!start.startsWith(service)) throw new Error(`the sign-in window shows ${start}`);
  const redirect = new URL(start).searchParams.get('redirect');
  return { window, port: Number(new URL(redirect).port) };
}

/**
 * Stands in for the user's sign-in inside the window: the development sign-in
 * of `service` for `email`, then its redirect to the receiver on `port`,
 * which must answer. Returns the token the redirect carried.
 */
export function finishDevSignIn(service, port, email, name) {
  const post = curl([
    '-o',
    '/dev/null',
    '-w',
    '%{http_code} %{redirect_url}',
    '--data-urlencode',
    `email=${email}`,
    '--data-urlencode',
    `name=${name}`,
    '--data-urlencode',
    `redirect=http://127.0.0.1:${port}/callback`,
    `${service}/api/v1/auth/dev`,
  ]);
  const [status, location] = post.stdout.split(' ');
  expectEqual(status, '302', `development sign-in (${post.stderr})`);
  const answer = curl(['-i', location]);
  if (!answer.stdout.startsWith('HTTP/1.1 200')) throw new Error(`receiver: ${answer.stdout}`);
  return new URL(location).searchParams.get('token');
}
