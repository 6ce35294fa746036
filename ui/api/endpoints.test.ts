import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './endpoints';
import type { StockWrite, TransferProposal } from './records';

const BASE = 'http://service.test';

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let sent: Sent[];

beforeEach(() => {
  sent = [];
  localStorage.setItem('th_token', 'tok');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({
        url,
        method: init.method ?? 'GET',
        headers: init.headers as Record<string, string>,
        body: init.body === undefined ? undefined : JSON.parse(init.body as string),
      });
      return new Response(null, { status: 204 });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const O = '/api/v1/orgs/org-7';

const stockFull: StockWrite = {
  catalogItemId: 'cat-1',
  ownerType: 'user',
  ownerMembershipId: 'mem-2',
  quantity: 0,
  scu: 12.5,
  cscu: 40,
  quality: 0,
  locationName: 'Area18',
};
// What a form sends for a clan-owned gem with the optional fields left empty.
const stockSparse = {
  catalogItemId: 'cat-9',
  ownerType: 'org',
  ownerMembershipId: undefined,
  quantity: 3,
  scu: undefined,
  cscu: null,
  quality: 512,
  locationName: '',
} as unknown as StockWrite;

const proposalSparse = {
  catalogItemId: 'cat-1',
  fromOwnerType: 'user',
  toOwnerType: 'org',
  toOwnerMembershipId: undefined,
  quantity: undefined,
  scu: 2,
  quality: null,
  toLocationName: '',
} as unknown as TransferProposal;

const cases: {
  name: string;
  call: () => Promise<unknown>;
  method: string;
  path: string;
  body?: unknown;
}[] = [
  { name: 'getMe', call: () => api.getMe(), method: 'GET', path: '/api/v1/me' },
  {
    name: 'getSignInProviders',
    call: () => api.getSignInProviders(),
    method: 'GET',
    path: '/api/v1/auth/providers',
  },
  {
    name: 'createClan trims the name',
    call: () => api.createClan('  Red Fleet  '),
    method: 'POST',
    path: '/api/v1/orgs',
    body: { name: 'Red Fleet' },
  },
  {
    name: 'joinClan trims the code',
    call: () => api.joinClan(' AB12CD34 '),
    method: 'POST',
    path: '/api/v1/orgs/join',
    body: { code: 'AB12CD34' },
  },
  {
    name: 'listMembers',
    call: () => api.listMembers('org-7'),
    method: 'GET',
    path: `${O}/members`,
  },
  {
    name: 'approveMember',
    call: () => api.approveMember('org-7', 'mem-2'),
    method: 'POST',
    path: `${O}/members/mem-2/approve`,
  },
  {
    name: 'rejectMember',
    call: () => api.rejectMember('org-7', 'mem-2'),
    method: 'POST',
    path: `${O}/members/mem-2/reject`,
  },
  {
    name: 'setMemberRoles sends the whole set',
    call: () => api.setMemberRoles('org-7', 'mem-2', ['tesoro', 'minero']),
    method: 'PUT',
    path: `${O}/members/mem-2/roles`,
    body: { roleKeys: ['tesoro', 'minero'] },
  },
  {
    name: 'setMemberRoles keeps an empty set',
    call: () => api.setMemberRoles('org-7', 'mem-2', []),
    method: 'PUT',
    path: `${O}/members/mem-2/roles`,
    body: { roleKeys: [] },
  },
  { name: 'listRoles', call: () => api.listRoles(), method: 'GET', path: '/api/v1/roles' },
  { name: 'listStock', call: () => api.listStock('org-7'), method: 'GET', path: `${O}/stock` },
  {
    name: 'addStock with every field (zeros kept)',
    call: () => api.addStock('org-7', stockFull),
    method: 'POST',
    path: `${O}/stock`,
    body: stockFull,
  },
  {
    name: 'addStock leaves out empty fields',
    call: () => api.addStock('org-7', stockSparse),
    method: 'POST',
    path: `${O}/stock`,
    body: { catalogItemId: 'cat-9', ownerType: 'org', quantity: 3, quality: 512 },
  },
  {
    name: 'updateStock leaves out empty fields',
    call: () => api.updateStock('org-7', 'st-5', stockSparse),
    method: 'PATCH',
    path: `${O}/stock/st-5`,
    body: { catalogItemId: 'cat-9', ownerType: 'org', quantity: 3, quality: 512 },
  },
  {
    name: 'deleteStock',
    call: () => api.deleteStock('org-7', 'st-5'),
    method: 'DELETE',
    path: `${O}/stock/st-5`,
  },
  {
    name: 'listMaterials',
    call: () => api.listMaterials(),
    method: 'GET',
    path: '/api/v1/catalog/materials',
  },
  {
    name: 'listLocations',
    call: () => api.listLocations('org-7'),
    method: 'GET',
    path: `${O}/locations`,
  },
  {
    name: 'listBlueprints',
    call: () => api.listBlueprints('org-7'),
    method: 'GET',
    path: `${O}/blueprints`,
  },
  {
    name: 'setBlueprintOwnership keeps false',
    call: () => api.setBlueprintOwnership('org-7', 'bp-3', 'mem-2', false),
    method: 'PUT',
    path: `${O}/blueprints/bp-3`,
    body: { owned: false, membershipId: 'mem-2' },
  },
  {
    name: 'getBlueprintRecipe',
    call: () => api.getBlueprintRecipe('org-7', 'bp-3'),
    method: 'GET',
    path: `${O}/blueprints/bp-3/recipe`,
  },
  {
    name: 'searchRecipes',
    call: () => api.searchRecipes('  Helmet '),
    method: 'GET',
    path: '/api/v1/recipes?q=Helmet',
  },
  {
    name: 'listCraftJobs',
    call: () => api.listCraftJobs('org-7'),
    method: 'GET',
    path: `${O}/craft-jobs`,
  },
  {
    name: 'queueCraftJob with a location',
    call: () =>
      api.queueCraftJob('org-7', {
        recipeId: 'r-1',
        outputOwnerType: 'user',
        quantity: 1,
        locationName: 'Lorville',
      }),
    method: 'POST',
    path: `${O}/craft-jobs`,
    body: { recipeId: 'r-1', outputOwnerType: 'user', quantity: 1, locationName: 'Lorville' },
  },
  {
    name: 'queueCraftJob without a location',
    call: () =>
      api.queueCraftJob('org-7', {
        recipeId: 'r-1',
        outputOwnerType: 'org',
        quantity: 4,
        locationName: '',
      }),
    method: 'POST',
    path: `${O}/craft-jobs`,
    body: { recipeId: 'r-1', outputOwnerType: 'org', quantity: 4 },
  },
  {
    name: 'advanceCraftJob',
    call: () => api.advanceCraftJob('org-7', 'job-4'),
    method: 'POST',
    path: `${O}/craft-jobs/job-4/advance`,
  },
  {
    name: 'cancelCraftJob',
    call: () => api.cancelCraftJob('org-7', 'job-4'),
    method: 'POST',
    path: `${O}/craft-jobs/job-4/cancel`,
  },
  {
    name: 'searchCatalog',
    call: () => api.searchCatalog('quant'),
    method: 'GET',
    path: '/api/v1/catalog?q=quant',
  },
  {
    name: 'listTransfers',
    call: () => api.listTransfers('org-7'),
    method: 'GET',
    path: `${O}/transfers`,
  },
  {
    name: 'proposeTransfer to a member',
    call: () =>
      api.proposeTransfer('org-7', {
        catalogItemId: 'cat-1',
        fromOwnerType: 'org',
        toOwnerType: 'user',
        toOwnerMembershipId: 'mem-2',
        quantity: 3,
        quality: 800,
        toLocationName: 'Orison',
      }),
    method: 'POST',
    path: `${O}/transfers`,
    body: {
      catalogItemId: 'cat-1',
      fromOwnerType: 'org',
      toOwnerType: 'user',
      toOwnerMembershipId: 'mem-2',
      quantity: 3,
      quality: 800,
      toLocationName: 'Orison',
    },
  },
  {
    name: 'proposeTransfer leaves out empty fields',
    call: () => api.proposeTransfer('org-7', proposalSparse),
    method: 'POST',
    path: `${O}/transfers`,
    body: { catalogItemId: 'cat-1', fromOwnerType: 'user', toOwnerType: 'org', scu: 2 },
  },
  {
    name: 'acceptTransfer',
    call: () => api.acceptTransfer('org-7', 'tr-8'),
    method: 'POST',
    path: `${O}/transfers/tr-8/accept`,
  },
  {
    name: 'rejectTransfer',
    call: () => api.rejectTransfer('org-7', 'tr-8'),
    method: 'POST',
    path: `${O}/transfers/tr-8/reject`,
  },
];

describe('endpoint wrappers', () => {
  it.each(cases)('$name: $method $path', async ({ call, method, path, body }) => {
    await call();
    expect(sent).toHaveLength(1);
    const [request] = sent;
    expect(request.method).toBe(method);
    expect(request.url).toBe(BASE + path);
    expect(request.headers.authorization).toBe('Bearer tok');
    if (body === undefined) {
      // Reads and actions send neither a body nor a content type.
      expect(request.body).toBeUndefined();
      expect(request.headers).not.toHaveProperty('content-type');
    } else {
      expect(request.body).toEqual(body);
      expect(request.headers['content-type']).toBe('application/json');
    }
  });
});

describe('search words', () => {
  it.each([
    ['a space is %20, never "+"', 'iron ore', 'iron%20ore'],
    ['surrounding white space is trimmed', '\t  laranite \n', 'laranite'],
    ['accented letters are UTF-8 escapes', 'café crème', 'caf%C3%A9%20cr%C3%A8me'],
    ['"+", "&", "=", "/", "?" and "#" are escaped', 'a+b&c=d/e?f#g', 'a%2Bb%26c%3Dd%2Fe%3Ff%23g'],
    ["- _ . ! ~ * ' ( ) stay as they are", "x-_.!~*'()", "x-_.!~*'()"],
    ['a percent sign is escaped', '100%', '100%25'],
  ])('%s', async (_name, text, encoded) => {
    await api.searchCatalog(text);
    await api.searchRecipes(text);
    expect(sent.map((s) => s.url)).toEqual([
      `${BASE}/api/v1/catalog?q=${encoded}`,
      `${BASE}/api/v1/recipes?q=${encoded}`,
    ]);
  });

  it('a text that cannot be encoded fails the search instead of throwing at the caller', async () => {
    const search = api.searchCatalog('ab\uD800');
    await expect(search).rejects.toBeInstanceOf(URIError);
    expect(sent).toHaveLength(0);
  });
});

describe('ids in paths', () => {
  it('go in as they are, without percent-encoding', async () => {
    await api.deleteStock('Org:é@1', 'St~(2)');
    expect(sent[0].url).toBe(`${BASE}/api/v1/orgs/Org:é@1/stock/St~(2)`);
  });

  it.each([
    ['empty', ''],
    ['a dot segment', '..'],
    ['a single dot', '.'],
    ['a slash', 'x/../../me'],
    ['a backslash', 'x\\..'],
    ['a query', 'x?a=1'],
    ['a fragment', 'x#y'],
    ['an escape', '%2e%2e'],
    ['a tab that would vanish', '.\t.'],
  ])('that would change the path (%s) are refused without a request', async (_name, id) => {
    await expect(api.listStock(id)).rejects.toThrow('invalid id');
    await expect(api.approveMember('org-7', id)).rejects.toThrow('invalid id');
    expect(sent).toHaveLength(0);
  });
});
