// One wrapper per service endpoint. Ids go into paths as they are; search
// words are trimmed and percent-encoded as a URI component.
import { apiRequest } from './request';
import type {
  Blueprint,
  BlueprintRecipe,
  CatalogItem,
  CraftJob,
  CraftJobRequest,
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

/** JSON text of a body, with members that are undefined left out. */
function jsonBody(body: object): string {
  return JSON.stringify(body);
}

function post(path: string, body?: object) {
  return apiRequest<void>(path, body ? { method: 'POST', body: jsonBody(body) } : { method: 'POST' });
}

const org = (orgId: string) => `/api/v1/orgs/${orgId}`;

/** Trimmed search text, encoded so that a space is %20 and never "+". */
export function searchQuery(text: string): string {
  return encodeURIComponent(text.trim());
}

// Sign-in state and clans
export const getMe = () => apiRequest<MeReply>('/api/v1/me');
export const createClan = (name: string) =>
  apiRequest<{ id: string; join_code: string }>('/api/v1/orgs', {
    method: 'POST',
    body: jsonBody({ name: name.trim() }),
  });
export const joinClan = (code: string) => post('/api/v1/orgs/join', { code: code.trim() });

// Members and roles
export const listMembers = (orgId: string) =>
  apiRequest<{ members: Member[] }>(`${org(orgId)}/members`);
export const approveMember = (orgId: string, membershipId: string) =>
  post(`${org(orgId)}/members/${membershipId}/approve`);
export const rejectMember = (orgId: string, membershipId: string) =>
  post(`${org(orgId)}/members/${membershipId}/reject`);
export const setMemberRoles = (orgId: string, membershipId: string, roleKeys: string[]) =>
  apiRequest<void>(`${org(orgId)}/members/${membershipId}/roles`, {
    method: 'PUT',
    body: jsonBody({ roleKeys }),
  });
export const listRoles = () => apiRequest<{ roles: Role[] }>('/api/v1/roles');

// Inventory
export const listStock = (orgId: string) => apiRequest<{ stock: StockRow[] }>(`${org(orgId)}/stock`);
export const addStock = (orgId: string, body: StockWrite) =>
  apiRequest<{ merged: boolean }>(`${org(orgId)}/stock`, {
    method: 'POST',
    body: jsonBody(body),
  });
export const updateStock = (orgId: string, stockId: string, body: StockWrite) =>
  apiRequest<void>(`${org(orgId)}/stock/${stockId}`, { method: 'PATCH', body: jsonBody(body) });
export const deleteStock = (orgId: string, stockId: string) =>
  apiRequest<void>(`${org(orgId)}/stock/${stockId}`, { method: 'DELETE' });
export const listMaterials = () =>
  apiRequest<{ materials: Material[] }>('/api/v1/catalog/materials');
export const listLocations = (orgId: string) =>
  apiRequest<{ locations: Location[] }>(`${org(orgId)}/locations`);

// Blueprints
export const listBlueprints = (orgId: string) =>
  apiRequest<{ blueprints: Blueprint[] }>(`${org(orgId)}/blueprints`);
export const setBlueprintOwnership = (
  orgId: string,
  blueprintId: string,
  membershipId: string,
  owned: boolean,
) =>
  apiRequest<void>(`${org(orgId)}/blueprints/${blueprintId}`, {
    method: 'PUT',
    body: jsonBody({ owned, membershipId }),
  });
export const getBlueprintRecipe = (orgId: string, blueprintId: string) =>
  apiRequest<BlueprintRecipe>(`${org(orgId)}/blueprints/${blueprintId}/recipe`);

// Crafting
export const searchRecipes = (text: string) =>
  apiRequest<{ recipes: Recipe[] }>(`/api/v1/recipes?q=${searchQuery(text)}`);
export const listCraftJobs = (orgId: string) =>
  apiRequest<{ jobs: CraftJob[] }>(`${org(orgId)}/craft-jobs`);
export const queueCraftJob = (orgId: string, body: CraftJobRequest) =>
  post(`${org(orgId)}/craft-jobs`, body);
export const advanceCraftJob = (orgId: string, jobId: string) =>
  post(`${org(orgId)}/craft-jobs/${jobId}/advance`);
export const cancelCraftJob = (orgId: string, jobId: string) =>
  post(`${org(orgId)}/craft-jobs/${jobId}/cancel`);

// Transfers and catalogue
export const searchCatalog = (text: string) =>
  apiRequest<{ items: CatalogItem[] }>(`/api/v1/catalog?q=${searchQuery(text)}`);
export const listTransfers = (orgId: string) =>
  apiRequest<{ transfers: Transfer[] }>(`${org(orgId)}/transfers`);
export const proposeTransfer = (orgId: string, body: TransferProposal) =>
  post(`${org(orgId)}/transfers`, body);
export const acceptTransfer = (orgId: string, transferId: string) =>
  post(`${org(orgId)}/transfers/${transferId}/accept`);
export const rejectTransfer = (orgId: string, transferId: string) =>
  post(`${org(orgId)}/transfers/${transferId}/reject`);
