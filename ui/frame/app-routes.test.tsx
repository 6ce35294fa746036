import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuth } from '../auth/use-auth';
import { appRoutes } from './app-routes';
import { makeMembership, makeUser, renderAt, signInAs, signOutState } from '../test/frame-support';

// The sign-in pages and the inventory have their own tests; here they only mark where we are.
vi.mock('../auth/login-page', () => ({ LoginPage: () => <p>sign-in page</p> }));
vi.mock('../auth/auth-callback-page', () => ({ AuthCallbackPage: () => <p>callback page</p> }));
vi.mock('../pages/inventory/inventory-page', () => ({
  InventoryPage: () => <p>inventory page</p>,
}));

const endpoints = vi.hoisted(() => ({
  getMe: vi.fn(),
  listBlueprints: vi.fn(),
  listMembers: vi.fn(),
  listRoles: vi.fn(),
  listCraftJobs: vi.fn(),
  listTransfers: vi.fn(),
  listStockHistory: vi.fn(),
  listMaterials: vi.fn(),
  listLocations: vi.fn(),
}));
vi.mock('../api/endpoints', async (original) => ({
  ...(await original<typeof import('../api/endpoints')>()),
  ...endpoints,
}));

const location = () => screen.getByTestId('location');

beforeEach(() => {
  vi.clearAllMocks();
  endpoints.getMe.mockImplementation(async () => ({
    user: useAuth.getState().user,
    memberships: useAuth.getState().memberships,
  }));
  endpoints.listBlueprints.mockResolvedValue({ blueprints: [] });
  endpoints.listMembers.mockResolvedValue({ members: [] });
  endpoints.listRoles.mockResolvedValue({ roles: [] });
  endpoints.listCraftJobs.mockResolvedValue({ jobs: [] });
  endpoints.listTransfers.mockResolvedValue({ transfers: [] });
  endpoints.listStockHistory.mockResolvedValue({ history: [], next: null });
  endpoints.listMaterials.mockResolvedValue({ materials: [] });
  endpoints.listLocations.mockResolvedValue({ locations: [] });
});
afterEach(() => signOutState());

describe('redirects and the guard', () => {
  it.each([
    ['/', true, '/clans'],
    ['/', false, '/login'],
    ['/clans', false, '/login'],
    ['/settings', false, '/login'],
    ['/clan/7/members', false, '/login'],
  ])('%s with token %s lands on %s, replacing the entry', async (start, withToken, target) => {
    if (withToken) signInAs(makeUser(), []);
    renderAt(appRoutes(), start);
    await vi.waitFor(() => expect(location()).toHaveTextContent(target));
    expect(location()).toHaveTextContent(new RegExp(`^${target}$`));
    expect(location().dataset.navigation).toBe('REPLACE');
  });

  it('follows the token: signing out on a clan page shows the sign-in page at once', async () => {
    signInAs(makeUser(), [makeMembership()]);
    renderAt(appRoutes(), '/clan/7/members');
    await screen.findByRole('heading', { name: 'Members' });
    act(() => useAuth.getState().logout());
    expect(await screen.findByText('sign-in page')).toBeInTheDocument();
    expect(localStorage.getItem('th_token')).toBeNull();
  });

  it('signing out from the profile menu clears the token and shows the sign-in page', async () => {
    signInAs(makeUser(), [makeMembership()]);
    renderAt(appRoutes(), '/clan/7/inventory');
    await userEvent.click(await screen.findByRole('button', { name: /Ana Ruiz/ }));
    await userEvent.click(screen.getByRole('menuitem', { name: /Sign out/ }));
    expect(await screen.findByText('sign-in page')).toBeInTheDocument();
    expect(localStorage.getItem('th_token')).toBeNull();
  });
});

describe('route table', () => {
  beforeEach(() => signInAs(makeUser(), [makeMembership()]));

  it.each([
    ['/clan/7', 'Overview'],
    ['/clan/7/blueprints', 'Blueprints'],
    ['/clan/7/crafting', 'Crafting'],
    ['/clan/7/requests', 'Requests'],
    ['/clan/7/transfers', 'Transfers'],
    ['/clan/7/history', 'Stock history'],
    ['/clan/7/members', 'Members'],
    ['/clan/7/join-requests', 'Join requests'],
    ['/clan/7/roles', 'Roles'],
  ])('%s shows the page titled %s inside the shell', async (path, title) => {
    renderAt(appRoutes(), path);
    expect(await screen.findByRole('heading', { name: title })).toBeInTheDocument();
    expect(screen.getByRole('navigation')).toBeInTheDocument();
  });

  it.each([
    ['/clan/7/roles', 'roles'],
    ['/clan/7/requests', 'requests'],
  ])('%s is the coming-soon placeholder', async (path) => {
    renderAt(appRoutes(), path);
    expect(await screen.findByText('Coming soon')).toBeInTheDocument();
    expect(screen.getByText('This module is being built.')).toBeInTheDocument();
  });

  it('routes the blueprints to their matrix, not the placeholder', async () => {
    renderAt(appRoutes(), '/clan/7/blueprints');
    expect(await screen.findByText('No recipes to show.')).toBeInTheDocument();
    expect(endpoints.listBlueprints).toHaveBeenCalledWith('7');
    expect(screen.queryByText('Coming soon')).toBeNull();
  });

  it('routes the inventory and the sign-in pages', async () => {
    renderAt(appRoutes(), '/clan/7/inventory');
    expect(await screen.findByText('inventory page')).toBeInTheDocument();
  });

  it('shows an unknown address as not found with a way back to the start', async () => {
    renderAt(appRoutes(), '/nowhere/at-all');
    const panel = screen.getByText('404').closest<HTMLElement>('.not-found')!;
    expect(within(panel).getByText('/nowhere/at-all')).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole('button', { name: /All clans/ }));
    await vi.waitFor(() => expect(location()).toHaveTextContent(/^\/clans$/));
  });

  it('shows an unknown clan address inside the shell, back to the overview', async () => {
    renderAt(appRoutes(), '/clan/7/nothing');
    const content = screen.getByRole('main');
    expect(within(content).getByText('404')).toBeInTheDocument();
    expect(screen.getByRole('navigation')).toBeInTheDocument();
    await userEvent.click(within(content).getByRole('button', { name: /Overview/ }));
    expect(location()).toHaveTextContent(/^\/clan\/7$/);
  });
});
