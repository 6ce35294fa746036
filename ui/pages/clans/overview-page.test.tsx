import { screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { OverviewPage } from './overview-page';
import { renderRoute } from '../../test/clan-support';

const endpoints = vi.hoisted(() => ({ listMembers: vi.fn() }));
vi.mock('../../api/endpoints', async (original) => ({
  ...(await original<typeof import('../../api/endpoints')>()),
  ...endpoints,
}));

function overview(memberships = [makeMembership()]) {
  signInAs(makeUser(), memberships);
  renderRoute('/clan/:orgId', <OverviewPage />, '/clan/7');
}

const tiles = () =>
  Array.from(document.querySelectorAll('.stat')).map((s) => [
    s.querySelector('.k')?.textContent,
    s.querySelector('.v')?.textContent,
  ]);

beforeEach(() => vi.clearAllMocks());
afterEach(() => signOutState());

describe('overview page', () => {
  it('counts every member, waiting ones included, in the first tile', async () => {
    endpoints.listMembers.mockResolvedValue({
      members: [{ status: 'active' }, { status: 'pending' }, { status: 'active' }],
    });
    overview();
    expect(screen.getByRole('heading', { name: 'Overview' })).toBeInTheDocument();
    expect(document.querySelector('.page-h .meta')).toHaveTextContent(/^\/\/ Red Hollow$/);
    expect(tiles()[0]).toEqual(['Members', '—']);
    await vi.waitFor(() => expect(tiles()[0]).toEqual(['Members', '3']));
    expect(endpoints.listMembers).toHaveBeenCalledWith('7');
    expect(tiles().slice(1)).toEqual([
      ['Total stock', '—'],
      ['Pending requests', '—'],
      ['Crafting queue', '—'],
    ]);
    expect(document.querySelector('.stat .v')).toHaveClass('cy');
    expect(
      screen.getByText(
        'Your clan workspace. Inventory, crafting and logistics modules will appear here.',
      ),
    ).toBeInTheDocument();
  });

  it('keeps a dash when the member list fails, and an empty name outside the clan', async () => {
    endpoints.listMembers.mockRejectedValue(new Error('403'));
    overview([]);
    await vi.waitFor(() => expect(endpoints.listMembers).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 0));
    expect(tiles()[0]).toEqual(['Members', '—']);
    expect(document.querySelector('.page-h .meta')).toHaveTextContent(/^\/\/$/);
  });
});
