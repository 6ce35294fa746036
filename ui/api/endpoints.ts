// One wrapper per service endpoint. Ids go into paths as they are; search
// words are trimmed and percent-encoded as a URI component.
import { apiReport, apiRequest } from './request';
import type {
  Blueprint,
  BlueprintRecipe,
  CatalogItem,
  CraftJob,
  CraftJobRequest,
  HistoryPage,
  HistoryQuery,
  ImportReport,
  Location,
  Material,
  Member,
  MeReply,
  Recipe,
  Role,
  StockRow,
  StockWrite,
  Transfer,
  TransferProposal,
} from './records';

/** JSON text of a body; members that are undefined, null or "" are left out. */
export function jsonBody(body: object): string {
  const present = Object.entries(body).filter(
    ([, value]) => value !== undefined && value !== null && value !== '',
  );
  return JSON.stringify(Object.fromEntries(present));
}

/**
 * An id as a path segment, unencoded. The clan id comes from the page
 * address, so an id that would change the path's shape (a separator, a
 * dot segment, an escape) is refused instead of sent.
 */
export function pathId(id: string): string {
  // The address parser drops tabs and line feeds, so ".\t." would read as "..".
  const control = [...String(id)].some((c) => c < ' ' || c === '\u007f');
  const unsafe = control || /[/\\?#%]/.test(id);
  if (typeof id !== 'string' || id === '' || id === '.' || id === '..' || unsafe) {
    throw new Error('invalid id');
  }
  return id;
}

async function post(path: string, body?: object): Promise<void> {
  return apiRequest<void>(
    path,
    body ? { method: 'POST', body: jsonBody(body) } : { method: 'POST' },
  );
}

const org = (orgId: string) => `/api/v1/orgs/${pathId(orgId)}`;

/** Trimmed search text, encoded so that a space is %20 and never "+". */
export function searchQuery(text: string): string {
  return encodeURIComponent(text.trim());
}

// Sign-in state and clans
export const getMe = async () => apiRequest<MeReply>('/api/v1/me');
/** Public: the sign-in providers the service offers, by name. */
export const getSignInProviders = async () =>
  apiRequest<{ providers: unknown }>('/api/v1/auth/providers');
export const createClan = async (name: string) =>
  apiRequest<{ id: string; join_code: string }>('/api/v1/orgs', {
    method: 'POST',
    body: jsonBody({ name: name.trim() }),
  });
export const joinClan = async (code: string) => post('/api/v1/orgs/join', { code: code.trim() });

// Members and roles
export const listMembers = async (orgId: string) =>
  apiRequest<{ members: Member[] }>(`${org(orgId)}/members`);
export const approveMember = async (orgId: string, membershipId: string) =>
  post(`${org(orgId)}/members/${pathId(membershipId)}/approve`);
export const rejectMember = async (orgId: string, membershipId: string) =>
  post(`${org(orgId)}/members/${pathId(membershipId)}/reject`);
export const setMemberRoles = async (orgId: string, membershipId: string, roleKeys: string[]) =>
  apiRequest<void>(`${org(orgId)}/members/${pathId(membershipId)}/roles`, {
    method: 'PUT',
    body: jsonBody({ roleKeys }),
  });
export const listRoles = async () => apiRequest<{ roles: Role[] }>('/api/v1/roles');

// Inventory
export const listStock = async (orgId: string) =>
  apiRequest<{ stock: StockRow[] }>(`${org(orgId)}/stock`);
export const addStock = async (orgId: string, body: StockWrite) =>
  apiRequest<{ merged: boolean }>(`${org(orgId)}/stock`, {
    method: 'POST',
    body: jsonBody(body),
  });
export const updateStock = async (orgId: string, stockId: string, body: StockWrite) =>
  apiRequest<void>(`${org(orgId)}/stock/${pathId(stockId)}`, {
    method: 'PATCH',
    body: jsonBody(body),
  });
export const deleteStock = async (orgId: string, stockId: string) =>
  apiRequest<void>(`${org(orgId)}/stock/${pathId(stockId)}`, { method: 'DELETE' });
export const listMaterials = async () =>
  apiRequest<{ materials: Material[] }>('/api/v1/catalog/materials');
/** The stock change records, newest first; filters and cursor go into the query as given. */
export const listStockHistory = async (orgId: string, query: HistoryQuery = {}) => {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(query)) {
    if (value !== undefined && value !== '') params.set(name, String(value));
  }
  const text = params.toString();
  return apiRequest<HistoryPage>(`${org(orgId)}/stock/history${text ? `?${text}` : ''}`);
};
/**
 * Sends a CSV file to be checked (dry run) or imported. A file with bad lines
 * (422) or a bad header (400) resolves with the report that names them.
 */
export const importStockCsv = async (orgId: string, csv: string, dryRun: boolean) =>
  apiReport<ImportReport>(
    `${org(orgId)}/stock/import${dryRun ? '?dry_run=1' : ''}`,
    { method: 'POST', body: csv, headers: { 'content-type': 'text/csv; charset=utf-8' } },
    [400, 422],
  );
export const listLocations = async (orgId: string) =>
  apiRequest<{ locations: Location[] }>(`${org(orgId)}/locations`);

// Blueprints
export const listBlueprints = async (orgId: string) =>
  apiRequest<{ blueprints: Blueprint[] }>(`${org(orgId)}/blueprints`);
export const setBlueprintOwnership = async (
  orgId: string,
  blueprintId: string,
  membershipId: string,
  owned: boolean,
) =>
  apiRequest<void>(`${org(orgId)}/blueprints/${pathId(blueprintId)}`, {
    method: 'PUT',
    body: jsonBody({ owned, membershipId }),
  });
export const getBlueprintRecipe = async (orgId: string, blueprintId: string) =>
  apiRequest<BlueprintRecipe>(`${org(orgId)}/blueprints/${pathId(blueprintId)}/recipe`);

// Crafting
export const searchRecipes = async (text: string) =>
  apiRequest<{ recipes: Recipe[] }>(`/api/v1/recipes?q=${searchQuery(text)}`);
export const listCraftJobs = async (orgId: string) =>
  apiRequest<{ jobs: CraftJob[] }>(`${org(orgId)}/craft-jobs`);
export const queueCraftJob = async (orgId: string, body: CraftJobRequest) =>
  post(`${org(orgId)}/craft-jobs`, body);
export const advanceCraftJob = async (orgId: string, jobId: string) =>
  post(`${org(orgId)}/craft-jobs/${pathId(jobId)}/advance`);
export const cancelCraftJob = async (orgId: string, jobId: string) =>
  post(`${org(orgId)}/craft-jobs/${pathId(jobId)}/cancel`);

// Transfers and catalogue
export const searchCatalog = async (text: string) =>
  apiRequest<{ items: CatalogItem[] }>(`/api/v1/catalog?q=${searchQuery(text)}`);
export const listTransfers = async (orgId: string) =>
  apiRequest<{ transfers: Transfer[] }>(`${org(orgId)}/transfers`);
export const proposeTransfer = async (orgId: string, body: TransferProposal) =>
  post(`${org(orgId)}/transfers`, body);
export const acceptTransfer = async (orgId: string, transferId: string) =>
  post(`${org(orgId)}/transfers/${pathId(transferId)}/accept`);
export const rejectTransfer = async (orgId: string, transferId: string) =>
  post(`${org(orgId)}/transfers/${pathId(transferId)}/reject`);
