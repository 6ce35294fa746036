// A clan as the look, keyboard and accessibility tests need it: long names
// that could wrap, a waiting join request, members with and without roles,
// stock of all three material types, blueprints owned by both active members,
// and a second and a waiting clan card.
import type { Blueprint, Material, Member, Recipe } from '../api';
import { apiAs, type ServiceClient } from './harness';

export interface SampleClan {
  owner: ServiceClient;
  orgId: string;
  clanName: string;
  /** The member left waiting for approval. */
  waitingName: string;
  ore: Material;
  gem: Material;
  salvage: Material;
}

export const OWNER_EMAIL = 'olga@brask.io';
export const OWNER_NAME = 'Olga Vance';

async function memberId(client: ServiceClient, orgId: string, email: string): Promise<string> {
  const { members } = await client.request<{ members: Member[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/members`,
  );
  const found = members.find((m) => m.email === email);
  if (!found) throw new Error(`${email} is not in clan ${orgId}`);
  return found.membership_id;
}

export async function seedSampleClan(): Promise<SampleClan> {
  const owner = await apiAs(OWNER_EMAIL, OWNER_NAME);
  const clanName = 'Red Hollow Interstellar Traders';
  const clan = await owner.request<{ id: string; join_code: string }>('POST', '/api/v1/orgs', {
    name: clanName,
  });
  const orgId = clan.id;
  await owner.request('POST', '/api/v1/orgs', { name: 'Dust Runners' });

  // A member with a long name and three roles; another left waiting.
  const bart = await apiAs('bart@brask.io', 'Bartholomew Featherstonehaugh');
  await bart.request('POST', '/api/v1/orgs/join', { code: clan.join_code });
  const bartId = await memberId(owner, orgId, 'bart@brask.io');
  await owner.request('POST', `/api/v1/orgs/${orgId}/members/${bartId}/approve`);
  await owner.request('PUT', `/api/v1/orgs/${orgId}/members/${bartId}/roles`, {
    roleKeys: ['minero', 'chatarrero', 'tesoro'],
  });
  const ownId = await memberId(owner, orgId, OWNER_EMAIL);
  await owner.request('PUT', `/api/v1/orgs/${orgId}/members/${ownId}/roles`, {
    roleKeys: ['minero', 'tesoro', 'crafter', 'usuario'],
  });
  const mia = await apiAs('mia@brask.io', 'Mia Stone');
  await mia.request('POST', '/api/v1/orgs/join', { code: clan.join_code });

  // A clan the owner is still waiting to enter.
  const lee = await apiAs('lee@brask.io', 'Lee Okafor');
  const other = await lee.request<{ join_code: string }>('POST', '/api/v1/orgs', {
    name: 'Iron Veil',
  });
  await owner.request('POST', '/api/v1/orgs/join', { code: other.join_code });

  const { materials } = await owner.request<{ materials: Material[] }>(
    'GET',
    '/api/v1/catalog/materials',
  );
  const find = (test: (m: Material) => boolean, what: string) => {
    const material = materials.find(test);
    if (!material) throw new Error(`the service's catalogue has no ${what}`);
    return material;
  };
  const ore = find((m) => m.material_type === 'mineria_material' && m.uses_cscu !== false, 'ore');
  const gem = find((m) => m.material_type === 'mineria_gema', 'gem');
  const salvage = find((m) => m.material_type === 'salvage', 'salvage');

  const add = (body: object) => owner.request('POST', `/api/v1/orgs/${orgId}/stock`, body);
  const places = ['Port Tressler Orbital Station', 'Area18', 'Lorville'];
  for (const [i, place] of places.entries()) {
    await add({
      catalogItemId: ore.id,
      ownerType: i === 1 ? 'user' : 'org',
      ...(i === 1 ? { ownerMembershipId: bartId } : {}),
      quantity: 0,
      scu: 12.5 + i,
      cscu: (12.5 + i) * 100,
      quality: 500 + 125 * i,
      locationName: place,
    });
  }
  await add({
    catalogItemId: gem.id,
    ownerType: 'user',
    ownerMembershipId: bartId,
    quantity: 7,
    quality: 640,
    locationName: 'Everus Harbor',
  });
  await add({
    catalogItemId: salvage.id,
    ownerType: 'org',
    quantity: 0,
    scu: 1234567,
    quality: 0,
    locationName: places[0],
  });

  // Blueprints from the service's list, some owned by one member, one by both.
  const { blueprints } = await owner.request<{ blueprints: Blueprint[] }>(
    'GET',
    `/api/v1/orgs/${orgId}/blueprints`,
  );
  const owned: [number, string][] = [
    [0, ownId],
    [0, bartId],
    [2, bartId],
    [5, ownId],
  ];
  for (const [index, membershipId] of owned) {
    const blueprint = blueprints[index];
    if (!blueprint) throw new Error(`the service lists fewer than ${index + 1} blueprints`);
    await owner.request('PUT', `/api/v1/orgs/${orgId}/blueprints/${blueprint.id}`, {
      owned: true,
      membershipId,
    });
  }
  return { owner, orgId, clanName, waitingName: 'Mia Stone', ore, gem, salvage };
}

/**
 * The sample clan's crafting queue and transfers, one of every status each:
 * jobs queued, in progress, completed and cancelled, for the clan and for a
 * member; transfers proposed, accepted, rejected and cancelled, with and
 * without a destination. Accepting moves stock, so only the tests that look
 * at these pages add them.
 */
export async function seedSampleProduction(clan: SampleClan): Promise<void> {
  const { owner, orgId } = clan;
  const org = `/api/v1/orgs/${orgId}`;
  const recipe = async (text: string) => {
    const { recipes } = await owner.request<{ recipes: Recipe[] }>(
      'GET',
      `/api/v1/recipes?q=${encodeURIComponent(text)}`,
    );
    if (recipes.length === 0) throw new Error(`the service has no recipe for "${text}"`);
    return recipes[0];
  };
  const queue = async (text: string, body: object, steps: ('advance' | 'cancel')[]) => {
    const job = await owner.request<{ id: string }>('POST', `${org}/craft-jobs`, {
      recipeId: (await recipe(text)).id,
      ...body,
    });
    for (const step of steps) await owner.request('POST', `${org}/craft-jobs/${job.id}/${step}`);
  };
  await queue('medpen', { outputOwnerType: 'user', quantity: 4 }, ['cancel']);
  await queue('stims', { outputOwnerType: 'org', quantity: 12 }, ['advance', 'advance']);
  await queue('hydrogen', { outputOwnerType: 'user', quantity: 1 }, ['advance']);
  await queue('plat', { outputOwnerType: 'org', quantity: 2, locationName: 'Area18' }, []);

  // Bart proposes from what he holds at Area18 (12.5 + 1 SCU of quality 625).
  const bart = await apiAs('bart@brask.io');
  const propose = (client: ServiceClient, body: object) =>
    client.request<{ id: string }>('POST', `${org}/transfers`, {
      catalogItemId: clan.ore.id,
      ...body,
    });
  const fromBart = { fromOwnerType: 'user', toOwnerType: 'org', quality: 625 };
  const cancelled = await propose(bart, { ...fromBart, scu: 0.5 });
  await bart.request('POST', `${org}/transfers/${cancelled.id}/reject`);
  const rejected = await propose(bart, { ...fromBart, scu: 1 });
  await owner.request('POST', `${org}/transfers/${rejected.id}/reject`);
  const accepted = await propose(bart, { ...fromBart, scu: 2.5, toLocationName: 'Lorville' });
  await owner.request('POST', `${org}/transfers/${accepted.id}/accept`);
  await propose(owner, {
    fromOwnerType: 'org',
    toOwnerType: 'user',
    toOwnerMembershipId: await memberId(owner, orgId, 'bart@brask.io'),
    scu: 3,
    quality: 500,
    toLocationName: 'Port Tressler Orbital Station',
  });
}
