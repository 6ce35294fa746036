// A stand-in for Discord's three OAuth2 endpoints on a free loopback port, for
// the browser tests and the desktop test alike (plain JavaScript so that both
// can load it):
//   GET  /oauth2/authorize   checks the request as Discord does and sends the
//                            browser back with a code, as Discord does for a
//                            user who has authorised the application before
//                            (or with error=access_denied when told to refuse);
//   POST /api/oauth2/token   exchanges a code once, checking the client, the
//                            return address and the PKCE verifier;
//   GET  /api/users/@me      the account of an access token.
// An authorization request Discord would refuse (unknown client, a return
// address not registered) gets Discord's error page and goes nowhere.
import { Buffer } from 'node:buffer';
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { URL, URLSearchParams } from 'node:url';

export const DISCORD_CLIENT_ID = '1190000000000000001';
export const DISCORD_CLIENT_SECRET = 'a-discord-secret-for-tests-only';

const token = () => randomBytes(24).toString('base64url');
const s256 = (verifier) => createHash('sha256').update(verifier).digest('base64url');

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, {
    'content-type': type,
    'content-length': Buffer.byteLength(body),
    ...headers,
  });
  res.end(body);
}
const json = (res, status, body) => send(res, status, 'application/json', JSON.stringify(body));

function readBody(req) {
  return new Promise((done) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => done(Buffer.concat(chunks).toString()));
  });
}

/** The client named by HTTP Basic or in the form, as Discord accepts both. */
function clientOf(req, form) {
  const header = req.headers.authorization ?? '';
  if (header.startsWith('Basic ')) {
    const [id, secret] = Buffer.from(header.slice(6), 'base64').toString().split(':');
    return { id: decodeURIComponent(id ?? ''), secret: decodeURIComponent(secret ?? '') };
  }
  return { id: form.get('client_id'), secret: form.get('client_secret') };
}

/**
 * Starts the stand-in. `redirectUri` is the return address the clan's host
 * registered at Discord. The account the user is signed in with at Discord
 * is set with `setAccount` (null: the user refuses the authorization).
 */
export async function startDiscordStandIn({ redirectUri }) {
  let registered = redirectUri;
  let account = {
    username: 'pilot',
    global_name: 'Pilot',
    email: 'pilot@clan.example',
    verified: true,
  };
  /** 'drop': the token endpoint closes connections unanswered (Discord unreachable). */
  let failure = null;
  let tokenRequests = 0;
  const grants = new Map(); // code -> { challenge, redirectUri, account }
  const sessions = new Map(); // access token -> account

  const authorize = (res, query) => {
    const redirect = query.get('redirect_uri');
    if (query.get('client_id') !== DISCORD_CLIENT_ID) {
      return send(res, 400, 'text/html', '<h1>Unknown Application</h1>');
    }
    if (redirect !== registered) {
      return send(res, 400, 'text/html', '<h1>Invalid OAuth2 redirect_uri</h1>');
    }
    const scopes = (query.get('scope') ?? '').split(' ');
    if (
      query.get('response_type') !== 'code' ||
      !scopes.includes('identify') ||
      !scopes.includes('email') ||
      query.get('code_challenge_method') !== 'S256' ||
      !query.get('code_challenge')
    ) {
      return send(res, 400, 'text/html', '<h1>Invalid OAuth2 request</h1>');
    }
    const back = new URL(redirect);
    if (account) {
      const code = token();
      grants.set(code, { challenge: query.get('code_challenge'), redirectUri: redirect, account });
      back.searchParams.set('code', code);
    } else {
      back.searchParams.set('error', 'access_denied');
      back.searchParams.set(
        'error_description',
        'The resource owner or authorization server denied the request',
      );
    }
    if (query.has('state')) back.searchParams.set('state', query.get('state'));
    send(res, 302, 'text/plain', '', { location: back.toString() });
  };

  const exchange = async (req, res) => {
    tokenRequests += 1;
    const form = new URLSearchParams(await readBody(req));
    if (failure === 'drop') return req.socket.destroy();
    const client = clientOf(req, form);
    if (client.id !== DISCORD_CLIENT_ID || client.secret !== DISCORD_CLIENT_SECRET) {
      return json(res, 401, { error: 'invalid_client' });
    }
    const code = form.get('code') ?? '';
    const grant = grants.get(code);
    grants.delete(code); // a code is good once
    if (
      !grant ||
      form.get('grant_type') !== 'authorization_code' ||
      form.get('redirect_uri') !== grant.redirectUri ||
      form.get('redirect_uri') !== registered ||
      s256(form.get('code_verifier') ?? '') !== grant.challenge
    ) {
      return json(res, 400, { error: 'invalid_grant' });
    }
    const access = token();
    sessions.set(access, grant.account);
    json(res, 200, {
      access_token: access,
      token_type: 'Bearer',
      expires_in: 604800,
      refresh_token: token(),
      scope: 'identify email',
    });
  };

  const currentUser = (req, res) => {
    const header = req.headers.authorization ?? '';
    const found = header.startsWith('Bearer ') ? sessions.get(header.slice(7)) : undefined;
    if (!found) return json(res, 401, { message: '401: Unauthorized', code: 0 });
    json(res, 200, {
      id: '80351110224678912',
      username: found.username,
      global_name: found.global_name ?? null,
      discriminator: '0',
      avatar: null,
      email: found.email ?? null,
      verified: found.verified,
    });
  };

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://stand-in');
    if (req.method === 'GET' && url.pathname === '/oauth2/authorize') {
      return authorize(res, url.searchParams);
    }
    if (req.method === 'POST' && url.pathname === '/api/oauth2/token') return exchange(req, res);
    if (req.method === 'GET' && url.pathname === '/api/users/@me') return currentUser(req, res);
    json(res, 404, { message: '404: Not Found', code: 0 });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));

  return {
    base: `http://127.0.0.1:${server.address().port}`,
    setAccount: (next) => {
      account = next;
    },
    setRegisteredRedirect: (uri) => {
      registered = uri;
    },
    setFailure: (next) => {
      failure = next;
    },
    tokenRequests: () => tokenRequests,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
