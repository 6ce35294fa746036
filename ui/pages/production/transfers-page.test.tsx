import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Membership } from '../../api/records';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { makeMember, renderRoute } from '../../test/clan-support';
import { fakeService } from '../../test/fake-service';
import { setLanguage } from '../../i18n/setup';
import { COOLER, COPPER, transfer } from '../../test/production-records';
import { TransfersPage } from './transfers-page';

const TRANSFERS = 'GET /api/v1/orgs/7/transfers';
const MEMBERS = 'GET /api/v1/orgs/7/members';
const PROPOSE = 'POST /api/v1/orgs/7/transfers';
const search = (q: string) => `GET /api/v1/catalog?q=${q}`;

const EVERY_STATUS = [
  transfer({ id: 't1', to_location: 'Area18' }),
  transfer({
    id: 't2',
    item_name: 'Hadanite',
    from_owner_type: 'org',
    from_email: null,
    to_owner_type: 'user',
    to_email: 'zed@brask.io',
    quantity: 4,
    scu: null,
    status: 'accepted',
  }),
  transfer({ id: 't3', from_email: null, scu: 2.5, quantity: 0, status: 'rejected' }),
  transfer({ id: 't4', status: 'cancelled', scu: 0, to_location: '' }),
  transfer({ id: 't5', status: 'lost' }),
];

const MEMBER_LIST = [
  makeMember({ membership_id: 'ms-ana', email: 'ana@brask.io' }),
  makeMember({ membership_id: 'ms-zed', email: 'zed@brask.io', display_name: 'Zed' }),
  makeMember({ membership_id: 'ms-new', email: 'new@brask.io', status: 'pending' }),
];

function serve(overrides: Parameters<typeof fakeService>[0] = {}) {
  return fakeService({
    [TRANSFERS]: { status: 200, body: { transfers: EVERY_STATUS } },
    [MEMBERS]: { status: 200, body: { members: MEMBER_LIST } },
    [search('cop')]: { status: 200, body: { items: [COPPER, COOLER] } },
    [PROPOSE]: { status: 201, body: { id: 't9' } },
    'POST /api/v1/orgs/7/transfers/t1/accept': { status: 204 },
    'POST /api/v1/orgs/7/transfers/t1/reject': { status: 204 },
    ...overrides,
  });
}

// A member without any level or role: the page offers everything to everyone.
function showPage(membership: Partial<Membership> | null = {}) {
  signInAs(makeUser(), membership ? [makeMembership(membership)] : []);
  const user = userEvent.setup();
  renderRoute('/clan/:orgId/transfers', <TransfersPage />, '/clan/7/transfers');
  return user;
}

// The first render of a file can take seconds on a busy machine: give the
// page tests room beyond the default five seconds.
vi.setConfig({ testTimeout: 20_000 });
const SLOW = { timeout: 10_000 };
const table = () => screen.findByRole('table', undefined, SLOW);
const rows = () => screen.getAllByRole('row').slice(1);
const cells = (row: HTMLElement) => within(row).getAllByRole('cell');
const actionsOf = (row: HTMLElement) => cells(row)[6];
const proposeButton = () => screen.queryByRole('button', { name: '+ Propose transfer' });

afterEach(() => {
  signOutState();
  vi.unstubAllGlobals();
});

describe('transfer list', () => {
  it('loads transfers and members together and shows every transfer in reply order', async () => {
    const service = serve();
    showPage();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await table();
    expect(service.calls(TRANSFERS)).toHaveLength(1);
    expect(service.calls(MEMBERS)).toHaveLength(1);
    expect(document.querySelector('.page-h .meta')).toHaveTextContent(/^\/\/ 5$/);
    expect(screen.getAllByRole('columnheader').map((th) => th.textContent)).toEqual([
      'Item',
      'From',
      'To',
      'Qty',
      'SCU',
      'Status',
      'Actions',
    ]);
    expect(
      rows().map((row) =>
        cells(row)
          .slice(0, 6)
          .map((c) => c.textContent),
      ),
    ).toEqual([
      ['Copper', 'ana@brask.io', 'Red Hollow · Area18', '—', '3', 'Proposed'],
      ['Hadanite', 'Red Hollow', 'zed@brask.io', '4', '—', 'Accepted'],
      ['Copper', '—', 'Red Hollow', '—', '2.5', 'Rejected'],
      ['Copper', 'ana@brask.io', 'Red Hollow', '—', '—', 'Cancelled'],
      ['Copper', 'ana@brask.io', 'Red Hollow', '—', '3', 'transfers.st.lost'],
    ]);
    const first = cells(rows()[0]);
    expect(first[1]).toHaveClass('party');
    expect(first[2]).toHaveClass('party');
    expect(first[2].querySelector('.dim')).toHaveTextContent(/^· Area18$/);
    expect(first[3]).toHaveClass('mono');
    expect(first[4]).toHaveClass('mono');
    expect(within(first[5]).getByText('Proposed')).toHaveClass('badge', 'amber');
  });

  it('a member without any level or role sees Propose, and Accept/Reject only on proposed rows', async () => {
    serve();
    showPage({ roles: [], management_level: 'member' });
    await table();
    expect(proposeButton()).toBeInTheDocument();
    const offered = rows().map((row) =>
      within(actionsOf(row))
        .queryAllByRole('button')
        .map((b) => [b.textContent, b.className]),
    );
    expect(offered).toEqual([
      [
        ['Accept', 'btn btn-sm'],
        ['Reject', 'btn btn-ghost btn-sm'],
      ],
      [],
      [],
      [],
      [],
    ]);
    for (const row of rows().slice(1)) expect(actionsOf(row)).toHaveTextContent(/^—$/);
  });

  it('labels the clan side "Clan" without a membership', async () => {
    serve();
    showPage(null);
    await table();
    expect(cells(rows()[1])[1]).toHaveTextContent(/^Clan$/);
  });

  it('still shows the transfers when the members request fails', async () => {
    serve({ [MEMBERS]: { status: 500, body: { error: 'boom' } } });
    showPage();
    await table();
    expect(rows()).toHaveLength(5);
  });

  it('shows Retry as plain text when the transfers request fails, and keeps the button', async () => {
    serve({ [TRANSFERS]: { status: 403, body: { error: 'no' } } });
    showPage();
    const retry = await screen.findByText('Retry');
    expect(retry.tagName).not.toBe('BUTTON');
    expect(screen.queryByRole('table')).toBeNull();
    expect(proposeButton()).toBeInTheDocument();
  });

  it('shows the empty text in a panel, in Spanish too', async () => {
    serve({ [TRANSFERS]: { status: 200, body: { transfers: [] } } });
    setLanguage('es');
    showPage();
    expect(
      await screen.findByText('Sin transferencias. Plantea un transporte.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Transferencias' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '+ Plantear transferencia' })).toBeInTheDocument();
  });
});

describe('accept and reject', () => {
  it.each(['accept', 'reject'])('%s sends no body and reloads the page', async (action) => {
    const service = serve();
    const user = showPage();
    await table();
    const label = action === 'accept' ? 'Accept' : 'Reject';
    await user.click(within(actionsOf(rows()[0])).getByRole('button', { name: label }));
    const sent = service.calls(`POST /api/v1/orgs/7/transfers/t1/${action}`);
    expect(sent.map((r) => r.body)).toEqual([undefined]);
    await waitFor(() => expect(service.calls(TRANSFERS)).toHaveLength(2));
    expect(service.calls(MEMBERS)).toHaveLength(2);
    await table();
    expect(rows()[0]).toContainElement(document.activeElement as HTMLElement);
  });

  it('moves the focus to the panel when the row acted on offers no action any more', async () => {
    let release = () => {};
    let loads = 0;
    serve({
      [TRANSFERS]: () => {
        loads += 1;
        if (loads === 1) return { status: 200, body: { transfers: EVERY_STATUS } };
        const settled = [{ ...EVERY_STATUS[0], status: 'accepted' }, ...EVERY_STATUS.slice(1)];
        return new Promise((done) => {
          release = () => done({ status: 200, body: { transfers: settled } });
        });
      },
    });
    const user = showPage();
    await table();
    await user.click(within(actionsOf(rows()[0])).getByRole('button', { name: 'Accept' }));
    await screen.findByText('Loading…');
    release();
    await table();
    await waitFor(() => expect(document.querySelector('.list-panel')).toHaveFocus());
  });

  it('a refused accept leaves the table unchanged, with no message and no reload', async () => {
    const service = serve({
      'POST /api/v1/orgs/7/transfers/t1/accept': {
        status: 403,
        body: { error: 'you may not accept this transfer' },
      },
    });
    const user = showPage();
    await table();
    const before = screen.getByRole('table').innerHTML;
    const accept = within(actionsOf(rows()[0])).getByRole('button', { name: 'Accept' });
    await user.click(accept);
    await user.click(accept);
    await waitFor(() =>
      expect(service.calls('POST /api/v1/orgs/7/transfers/t1/accept')).toHaveLength(2),
    );
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByRole('table').innerHTML).toBe(before);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(service.calls(TRANSFERS)).toHaveLength(1);
  });
});

describe('proposal form', () => {
  type User = ReturnType<typeof userEvent.setup>;

  async function openAndPick(overrides: Parameters<typeof fakeService>[0] = {}) {
    const service = serve(overrides);
    const user = showPage();
    await table();
    await user.click(proposeButton()!);
    await user.type(screen.getByRole('textbox', { name: 'Item' }), 'cop');
    await screen.findByRole('button', { name: /^Copper Cooler/ });
    return { service, user };
  }

  const sentBodies = (service: ReturnType<typeof serve>) =>
    service.calls(PROPOSE).map((r) => JSON.parse(r.body!));

  it('tags results by material type, subcategory or category, and the pick by category', async () => {
    const { user } = await openAndPick();
    expect(screen.getByRole('textbox', { name: 'Item' })).toHaveAttribute(
      'placeholder',
      'Search catalog…',
    );
    const results = Array.from(document.querySelectorAll('.cat-result'), (b) => [
      b.firstChild!.textContent,
      b.querySelector('.tag')!.textContent,
    ]);
    expect(results).toEqual([
      ['Copper', 'mineria_material'],
      ['Copper Cooler', 'component'],
    ]);
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    const picked = document.querySelector('.picked')!;
    expect(picked.querySelector('strong')).toHaveTextContent('Copper');
    expect(picked.querySelector('.tag')).toHaveTextContent('material');
    const parts = (name: string) =>
      within(screen.getByRole('group', { name }))
        .getAllByRole('button')
        .map((b) => [b.textContent, b.getAttribute('aria-pressed')]);
    expect(parts('From')).toEqual([
      ['Me', 'true'],
      ['Red Hollow', 'false'],
    ]);
    expect(parts('To')).toEqual([
      ['Red Hollow', 'true'],
      ['Member', 'false'],
    ]);
    expect(screen.queryByRole('combobox', { name: 'Member' })).toBeNull();
    for (const name of ['Qty', 'SCU', 'Quality']) {
      expect(screen.getByRole('spinbutton', { name })).toHaveValue(null);
    }
    expect(screen.getByRole('textbox', { name: 'Dest. location' })).toHaveAttribute(
      'placeholder',
      'Hangar · Area18',
    );
  });

  it('offers "—" and then every member by e-mail, pending ones included', async () => {
    const { user } = await openAndPick();
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    await user.click(screen.getByRole('button', { name: 'Member' }));
    const choice = screen.getByRole('combobox', { name: 'Member' });
    expect(
      within(choice)
        .getAllByRole('option')
        .map((o) => [o.textContent, (o as HTMLOptionElement).value]),
    ).toEqual([
      ['—', ''],
      ['ana@brask.io', 'ms-ana'],
      ['zed@brask.io', 'ms-zed'],
      ['new@brask.io', 'ms-new'],
    ]);
  });

  it.each([
    [
      'every amount field empty',
      async () => {},
      { catalogItemId: 'c-cu', fromOwnerType: 'user', toOwnerType: 'org' },
    ],
    [
      '3 SCU of quality 650 to the clan at a typed place',
      async (user: User) => {
        await user.type(screen.getByRole('spinbutton', { name: 'SCU' }), '3');
        await user.type(screen.getByRole('spinbutton', { name: 'Quality' }), '650');
        await user.type(
          screen.getByRole('textbox', { name: 'Dest. location' }),
          ' Hangar · Area18 ',
        );
      },
      {
        catalogItemId: 'c-cu',
        fromOwnerType: 'user',
        toOwnerType: 'org',
        scu: 3,
        quality: 650,
        toLocationName: ' Hangar · Area18 ',
      },
    ],
    [
      'units from the clan to a member',
      async (user: User) => {
        await user.click(screen.getByRole('button', { name: 'Red Hollow', pressed: false }));
        await user.click(screen.getByRole('button', { name: 'Member' }));
        await user.selectOptions(screen.getByRole('combobox', { name: 'Member' }), 'ms-zed');
        await user.type(screen.getByRole('spinbutton', { name: 'Qty' }), '2');
      },
      {
        catalogItemId: 'c-cu',
        fromOwnerType: 'org',
        toOwnerType: 'user',
        toOwnerMembershipId: 'ms-zed',
        quantity: 2,
      },
    ],
    [
      'a member chosen, then the destination switched back to the clan',
      async (user: User) => {
        await user.click(screen.getByRole('button', { name: 'Member' }));
        await user.selectOptions(screen.getByRole('combobox', { name: 'Member' }), 'ms-new');
        const to = screen.getByRole('group', { name: 'To' });
        await user.click(within(to).getByRole('button', { name: 'Red Hollow' }));
        expect(screen.queryByRole('combobox', { name: 'Member' })).toBeNull();
        await user.type(screen.getByRole('spinbutton', { name: 'SCU' }), '1.25');
      },
      { catalogItemId: 'c-cu', fromOwnerType: 'user', toOwnerType: 'org', scu: 1.25 },
    ],
  ])('sends %s, then closes and reloads', async (_what, fill, expected) => {
    const { service, user } = await openAndPick();
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    await fill(user);
    await user.click(screen.getByRole('button', { name: 'Propose transfer' }));
    await waitFor(() => expect(sentBodies(service)).toEqual([expected]));
    await waitFor(() => expect(service.calls(TRANSFERS)).toHaveLength(2));
    expect(document.querySelector('.page-form')).toBeNull();
    expect(proposeButton()).toBeInTheDocument();
  });

  it.each(['en', 'es'] as const)(
    'a member destination without a member shows to_member_required (%s) and sends nothing',
    async (language) => {
      setLanguage(language);
      const service = serve();
      const user = showPage();
      await table();
      await user.click(screen.getByRole('button', { name: /^\+ / }));
      await user.type(screen.getByRole('textbox'), 'cop');
      await user.click(await screen.findByRole('button', { name: /^Copper mineria_material$/ }));
      await user.click(
        screen.getByRole('button', { name: language === 'en' ? 'Member' : 'Miembro' }),
      );
      await user.type(screen.getAllByRole('spinbutton')[1], '3');
      const send = language === 'en' ? 'Propose transfer' : 'Plantear transferencia';
      await user.click(screen.getByRole('button', { name: send }));
      expect(screen.getByRole('alert')).toHaveTextContent(/^to_member_required$/);
      expect(service.calls(PROPOSE)).toHaveLength(0);
      expect(screen.getByRole('button', { name: send })).toBeEnabled();
    },
  );

  it('with the members request failed the choice offers only "—"', async () => {
    const { service, user } = await openAndPick({ [MEMBERS]: { status: 500 } });
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    await user.click(screen.getByRole('button', { name: 'Member' }));
    const options = within(screen.getByRole('combobox', { name: 'Member' })).getAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['—']);
    await user.click(screen.getByRole('button', { name: 'Propose transfer' }));
    expect(screen.getByRole('alert')).toHaveTextContent('to_member_required');
    expect(service.calls(PROPOSE)).toHaveLength(0);
  });

  it('a refused proposal shows the service message and keeps the values', async () => {
    const { service, user } = await openAndPick({
      [PROPOSE]: { status: 409, body: { error: 'you hold none of this item' } },
    });
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    await user.type(screen.getByRole('spinbutton', { name: 'SCU' }), '3');
    await user.type(screen.getByRole('textbox', { name: 'Dest. location' }), 'Area18{Enter}');
    expect(service.calls(PROPOSE)).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: 'Propose transfer' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^you hold none of this item$/);
    expect(screen.getByRole('spinbutton', { name: 'SCU' })).toHaveValue(3);
    expect(screen.getByRole('textbox', { name: 'Dest. location' })).toHaveValue('Area18');
    expect(screen.getByRole('button', { name: 'Propose transfer' })).toBeEnabled();
    expect(service.calls(TRANSFERS)).toHaveLength(1);
  });

  it('reads "Creating…" and is disabled while sending', async () => {
    let release = () => {};
    const { user } = await openAndPick({
      [PROPOSE]: () =>
        new Promise((done) => {
          release = () => done({ status: 201, body: { id: 't9' } });
        }),
    });
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    await user.click(screen.getByRole('button', { name: 'Propose transfer' }));
    expect(screen.getByRole('button', { name: 'Creating…' })).toBeDisabled();
    release();
    await waitFor(() => expect(document.querySelector('.page-form')).toBeNull());
  });

  it('a proposal that finishes after its form was closed and reopened leaves the new form open', async () => {
    let release = () => {};
    const { service, user } = await openAndPick({
      [PROPOSE]: () =>
        new Promise((done) => {
          release = () => done({ status: 201, body: { id: 't9' } });
        }),
    });
    await user.click(screen.getByRole('button', { name: /^Copper mineria_material$/ }));
    await user.click(screen.getByRole('button', { name: 'Propose transfer' }));
    await user.click(screen.getByRole('button', { name: 'Cancel', expanded: true }));
    await user.click(proposeButton()!);
    release();
    await waitFor(() => expect(service.calls(TRANSFERS)).toHaveLength(2));
    expect(screen.getByRole('textbox', { name: 'Item' })).toBeInTheDocument();
  });
});
