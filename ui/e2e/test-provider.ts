// A real OpenID provider for the sign-in tests: the `oidc-provider` package on
// a free loopback port, with one confidential client (the service), any login
// accepted by its development sign-in form, and a hook that lets a test alter
// the ID token the token endpoint hands out (re-signed with the provider's
// own key, so that only the altered claim is wrong).
import { createPrivateKey, generateKeyPairSync, sign, type JsonWebKey } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import Provider, { type KoaContextWithOIDC } from 'oidc-provider';

export const CLIENT_ID = 'tallyhold-clan';
export const CLIENT_SECRET = 'a-client-secret-for-tests-only';
/** Logins that start with this word have an e-mail address the provider has not verified. */
export const UNVERIFIED_LOGIN = 'unverified';

type Claims = Record<string, unknown>;
/** Changes the ID token's header and claims before the provider answers; `key` picks the signing key. */
export type IdTokenTamper = (token: { header: Claims; claims: Claims }) => {
  header: Claims;
  claims: Claims;
  key?: 'rsa' | 'ec' | 'unpublished';
  /** Claims put in place of the signed ones, keeping the signature. */
  afterSigning?: Claims;
};

export interface TestProvider {
  issuer: string;
  /** The next token replies are altered by this function (until reset with null). */
  setTamper(tamper: IdTokenTamper | null): void;
  /** Token requests the provider answered so far. */
  tokenRequests(): number;
  close(): Promise<void>;
}

const b64url = (data: Buffer | string) => Buffer.from(data).toString('base64url');

function keyPair(kind: 'rsa' | 'ec', kid: string): JsonWebKey {
  const { privateKey } =
    kind === 'rsa'
      ? generateKeyPairSync('rsa', { modulusLength: 2048 })
      : generateKeyPairSync('ec', { namedCurve: 'P-256' });
  return {
    ...privateKey.export({ format: 'jwk' }),
    kid,
    use: 'sig',
    alg: kind === 'rsa' ? 'RS256' : 'ES256',
  };
}

function resign(compact: string, tamper: IdTokenTamper, keys: Record<string, JsonWebKey>): string {
  const [header, payload] = compact.split('.');
  const decoded = {
    header: JSON.parse(Buffer.from(header, 'base64url').toString()) as Claims,
    claims: JSON.parse(Buffer.from(payload, 'base64url').toString()) as Claims,
  };
  const changed = tamper(decoded);
  const jwk = keys[changed.key ?? 'rsa'];
  const outHeader = { ...changed.header, alg: jwk.alg, kid: jwk.kid };
  const input = `${b64url(JSON.stringify(outHeader))}.${b64url(JSON.stringify(changed.claims))}`;
  const key = createPrivateKey({ key: jwk, format: 'jwk' });
  const signature =
    jwk.kty === 'EC'
      ? sign('sha256', Buffer.from(input), { key, dsaEncoding: 'ieee-p1363' })
      : sign('sha256', Buffer.from(input), key);
  const sent = changed.afterSigning
    ? `${input.split('.')[0]}.${b64url(JSON.stringify(changed.afterSigning))}`
    : input;
  return `${sent}.${b64url(signature)}`;
}

/** Starts the provider; `redirectUri` is the service's registered return address. */
export async function startTestProvider(redirectUri: string): Promise<TestProvider> {
  let handler: ((req: IncomingMessage, res: ServerResponse) => void) | null = null;
  const server: Server = createServer((req, res) => handler?.(req, res));
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const issuer = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

  const keys = {
    rsa: keyPair('rsa', 'rsa-1'),
    ec: keyPair('ec', 'ec-1'),
    // Signs tokens with a key id the provider never publishes.
    unpublished: keyPair('rsa', 'not-published'),
  };
  const provider = new Provider(issuer, {
    clients: [
      {
        client_id: CLIENT_ID,
        client_secret: CLIENT_SECRET,
        redirect_uris: [redirectUri],
        response_types: ['code'],
        grant_types: ['authorization_code'],
        token_endpoint_auth_method: 'client_secret_basic',
      },
    ],
    jwks: { keys: [keys.rsa, keys.ec] },
    claims: { openid: ['sub'], email: ['email', 'email_verified'], profile: ['name'] },
    // Like Google: the scope's claims travel in the ID token itself.
    conformIdTokenClaims: false,
    cookies: { keys: ['test-provider-cookie-key'] },
    features: { devInteractions: { enabled: true } },
    findAccount: (_ctx, id) => ({
      accountId: id,
      claims: () => ({
        sub: id,
        email: `${id}@clan.example`,
        email_verified: !id.startsWith(UNVERIFIED_LOGIN),
        name: `Pilot ${id}`,
      }),
    }),
    // Consent is not what these tests are about: every scope asked is granted.
    loadExistingGrant: async (ctx: KoaContextWithOIDC) => {
      const accountId = ctx.oidc.session?.accountId;
      const clientId = ctx.oidc.client?.clientId;
      if (!accountId || !clientId) return undefined;
      const grant = new ctx.oidc.provider.Grant({ clientId, accountId });
      grant.addOIDCScope('openid email profile');
      await grant.save();
      return grant;
    },
  });
  // The development form says so in its own words; the tests need no warning.
  provider.on('server_error', (_ctx, error) => console.error('test provider:', error));

  let tamper: IdTokenTamper | null = null;
  let tokenRequests = 0;
  provider.use(async (ctx, next) => {
    await next();
    if (ctx.path !== '/token' || ctx.method !== 'POST') return;
    tokenRequests += 1;
    const body = ctx.body as { id_token?: string } | undefined;
    if (tamper && body?.id_token) body.id_token = resign(body.id_token, tamper, keys);
  });
  handler = provider.callback();

  return {
    issuer,
    setTamper: (next) => {
      tamper = next;
    },
    tokenRequests: () => tokenRequests,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

/**
 * The settings a service needs to sign in with the test provider: writes the
 * client secret into `folder` and returns the service's arguments.
 */
export function serviceSignInArgs(
  provider: TestProvider,
  folder: string,
  redirectUri: string,
): string[] {
  const secretFile = join(folder, 'client-secret');
  writeFileSync(secretFile, `${CLIENT_SECRET}\n`, { mode: 0o600 });
  return [
    '--oidc-issuer',
    provider.issuer,
    '--oidc-client-id',
    CLIENT_ID,
    '--oidc-client-secret-file',
    secretFile,
    '--oidc-redirect-uri',
    redirectUri,
  ];
}
