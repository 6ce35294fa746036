// Records of the service's JSON replies, read by field name. Identifiers are
// opaque strings; amounts may come as numbers or numeric strings.

export type OwnerType = 'org' | 'user';
export type Amount = number | string;

export interface User {
  display_name: string | null;
  email: string;
  is_platform_admin: boolean;
}

export interface Membership {
  org_id: string;
  name: string;
  slug: string;
  status: string;
  is_owner: boolean;
  roles: string[];
  management_level: string;
  join_code?: string | null;
}

export interface Member {
  membership_id: string;
  display_name: string | null;
  email: string;
  status: string;
  is_owner: boolean;
  management_level: string;
  roles: string[];
}

export interface Role {
  key: string;
  label: string;
}

export interface Material {
  id: string;
  name: string;
  material_type?: string | null;
  uses_cscu?: boolean | null;
}

export interface Location {
  id: string;
  name: string;
  context?: string | null;
  custom: boolean;
}

export interface StockRow {
  id: string;
  category: string;
  catalog_item_id: string;
  item_name: string;
  material_type?: string | null;
  uses_cscu?: boolean | null;
  quality?: number | null;
  quantity?: Amount | null;
  scu?: Amount | null;
  cscu?: Amount | null;
  location_name?: string | null;
  owner_type: string;
  owner_membership_id?: string | null;
  owner_name?: string | null;
  owner_email?: string | null;
  updated_at?: string | null;
}

export interface Blueprint {
  id: string;
  name: string;
  type?: string | null;
  size?: number | null;
  grade?: string | number | null;
  owners: string[];
}

export interface RecipeMaterial {
  part?: string | null;
  resource: string;
  quantity: Amount;
  kind: string;
  min_quality?: number | null;
}

export interface BlueprintRecipe {
  name: string;
  type?: string | null;
  size?: number | null;
  grade?: string | number | null;
  craft_time_seconds?: number | null;
  materials: RecipeMaterial[];
}

export interface RecipeInput {
  catalogItemId: string;
  name: string;
  quantity: number;
}

export interface Recipe {
  id: string;
  output_name: string;
  craft_time_seconds?: number | null;
  inputs: RecipeInput[];
}

export interface CraftJob {
  id: string;
  output_name: string;
  quantity: number;
  output_owner_type: string;
  owner_email?: string | null;
  craft_time_seconds?: number | null;
  status: string;
}

export interface Transfer {
  id: string;
  item_name: string;
  from_owner_type: string;
  from_email?: string | null;
  to_owner_type: string;
  to_email?: string | null;
  to_location?: string | null;
  quantity?: number | null;
  scu?: number | null;
  status: string;
}

export interface CatalogItem {
  id: string;
  name: string;
  category: string;
  subcategory?: string | null;
  material_type?: string | null;
}

/** Body of stock addition and editing; absent members are left out, never null. */
export interface StockWrite {
  catalogItemId: string;
  ownerType: OwnerType;
  ownerMembershipId?: string;
  quantity: number;
  scu?: number;
  cscu?: number;
  quality: number;
  locationName?: string;
}

/** Body of a transfer proposal; absent members are left out, never null. */
export interface TransferProposal {
  catalogItemId: string;
  fromOwnerType: OwnerType;
  toOwnerType: OwnerType;
  toOwnerMembershipId?: string;
  quantity?: number;
  scu?: number;
  quality?: number;
  toLocationName?: string;
}

export interface CraftJobRequest {
  recipeId: string;
  outputOwnerType: OwnerType;
  quantity: number;
  locationName?: string;
}

export interface MeReply {
  user: User;
  memberships: Membership[];
}

export interface HistoryAmounts {
  quantity?: Amount | null;
  scu?: Amount | null;
  cscu?: Amount | null;
}

export type HistoryKind =
  'added' | 'merged' | 'edited' | 'deleted' | 'transfer_out' | 'transfer_in';

export interface HistoryChange {
  field: string;
  from: string | number | null;
  to: string | number | null;
}

/** One recorded stock change, newest first in the service's reply. */
export interface HistoryRecord {
  id: string;
  at: string;
  kind: HistoryKind | string;
  actor_membership_id?: string | null;
  actor_email?: string | null;
  actor_name?: string | null;
  stock_id: string;
  catalog_item_id: string;
  item_name: string;
  owner_type: string;
  owner_membership_id?: string | null;
  owner_name?: string | null;
  owner_email?: string | null;
  quality?: number | null;
  location_name?: string | null;
  before?: HistoryAmounts | null;
  after?: HistoryAmounts | null;
  changes?: HistoryChange[];
  transfer_id?: string | null;
  counterpart_owner_type?: string | null;
  counterpart_name?: string | null;
  counterpart_email?: string | null;
  source?: string;
}

export interface HistoryPage {
  history: HistoryRecord[];
  next: string | null;
}

/** Filters of the history list; absent members are left out of the address. */
export interface HistoryQuery {
  limit?: number;
  before?: string;
  item?: string;
  member?: string;
  location?: string;
}

export interface ImportLine {
  line: number;
  action: 'add' | 'merge' | string;
  stock_id?: string | null;
  catalog_item_id: string;
  item_name: string;
  owner_type: string;
  owner_membership_id?: string | null;
  owner_name?: string | null;
  quality: number;
  quantity?: Amount | null;
  scu?: Amount | null;
  cscu?: Amount | null;
  location_name?: string | null;
}

export interface ImportError {
  line: number;
  column?: string | null;
  message: string;
}

/** The service's check (and, without a dry run, application) of an imported file. */
export interface ImportReport {
  dry_run: boolean;
  applied: boolean;
  lines: ImportLine[];
  errors: ImportError[];
}
