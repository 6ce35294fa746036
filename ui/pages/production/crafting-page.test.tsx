import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Membership } from '../../api/records';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { renderRoute } from '../../test/clan-support';
import { fakeService } from '../../test/fake-service';
import { CraftingPage } from './crafting-page';
import { BARE, job, PLATING } from '../../test/production-records';

const JOBS = 'GET /api/v1/orgs/7/craft-jobs';
const QUEUE = 'POST /api/v1/orgs/7/craft-jobs';
const search = (q: string) => `GET /api/v1/recipes?q=${q}`;

const EVERY_STATUS = [
  job({ id: 'j1', status: 'queued', quantity: 2 }),
  job({
    id: 'j2',
    status: 'in_progress',
    output_name: 'Quantum Fuel',
    output_owner_type: 'user',
    owner_email: 'zed@brask.io',
    craft_time_seconds: 45 * 60,
  }),
  job({ id: 'j3', status: 'completed', craft_time_seconds: 0 }),
  job({ id: 'j4', status: 'cancelled', craft_time_seconds: null }),
  job({ id: 'j5', status: 'paused', output_owner_type: 'user', owner_email: null }),
];

function serve(overrides: Parameters<typeof fakeService>[0] = {}) {
  return fakeService({
    [JOBS]: { status: 200, body: { jobs: EVERY_STATUS } },
    [search('ti')]: { status: 200, body: { recipes: [PLATING, BARE] } },
    [QUEUE]: { status: 201, body: { id: 'j9' } },
    'POST /api/v1/orgs/7/craft-jobs/j1/advance': { status: 204 },
    'POST /api/v1/orgs/7/craft-jobs/j1/cancel': { status: 204 },
    'POST /api/v1/orgs/7/craft-jobs/j2/advance': { status: 204 },
    ...overrides,
  });
}

function showPage(membership: Partial<Membership> | null = { roles: ['crafter'] }, admin = false) {
  signInAs(makeUser({ is_platform_admin: admin }), membership ? [makeMembership(membership)] : []);
  const user = userEvent.setup();
  renderRoute('/clan/:orgId/crafting', <CraftingPage />, '/clan/7/crafting');
  return user;
}

// The first render of a file can take seconds on a busy machine: give the
// page tests room beyond the default five seconds.
vi.setConfig({ testTimeout: 20_000 });
const SLOW = { timeout: 10_000 };
const table = () => screen.findByRole('table', undefined, SLOW);
const rows = () => screen.getAllByRole('row').slice(1);
const cells = (row: HTMLElement) => within(row).getAllByRole('cell');
const actionsOf = (row: HTMLElement) => cells(row)[5];
const queueButton = () => screen.queryByRole('button', { name: '+ Queue craft' });

afterEach(() => {
  signOutState();
  vi.unstubAllGlobals();
});

describe('job list', () => {
  it('shows every job in reply order with owner, time and status', async () => {
    serve();
    showPage();
    expect(screen.getByText('Loading…')).toHaveClass('mono', 'dim');
    await table();
    expect(screen.getByRole('heading', { name: 'Crafting' })).toBeInTheDocument();
    expect(document.querySelector('.page-h .meta')).toHaveTextContent(/^\/\/ 5$/);
    expect(screen.getAllByRole('columnheader').map((th) => th.textContent)).toEqual([
      'Output',
      'Qty',
      'Owner',
      'Time',
      'Status',
      'Actions',
    ]);
    const shown = rows().map((row) =>
      cells(row)
        .slice(0, 5)
        .map((c) => c.textContent),
    );
    expect(shown).toEqual([
      ['Titanium Alloy Plating', '2', 'Red Hollow', '3m', 'Queued'],
      ['Quantum Fuel', '1', 'zed@brask.io', '45m', 'In progress'],
      ['Titanium Alloy Plating', '1', 'Red Hollow', '—', 'Completed'],
      ['Titanium Alloy Plating', '1', 'Red Hollow', '—', 'Cancelled'],
      ['Titanium Alloy Plating', '1', '—', '3m', 'crafting.st.paused'],
    ]);
    const [queued, running] = rows();
    expect(within(cells(queued)[2]).getByText('Red Hollow')).toHaveClass('badge', 'amber');
    expect(within(cells(running)[2]).getByText('zed@brask.io')).toHaveClass('party');
    expect(cells(queued)[1]).toHaveClass('mono');
    expect(cells(queued)[3]).toHaveClass('mono', 'dim');
  });

  it('labels clan output "Clan" for a platform administrator outside the clan', async () => {
    serve();
    showPage(null, true);
    await table();
    expect(within(cells(rows()[0])[2]).getByText('Clan')).toHaveClass('badge', 'amber');
  });

  it('offers Start/Complete and Cancel only on queued and in-progress jobs', async () => {
    serve();
    showPage();
    await table();
    const offered = rows().map((row) =>
      within(actionsOf(row))
        .queryAllByRole('button')
        .map((b) => [b.textContent, b.className]),
    );
    expect(offered).toEqual([
      [
        ['Start', 'btn btn-sm'],
        ['Cancel', 'btn btn-ghost btn-sm'],
      ],
      [
        ['Complete', 'btn btn-sm'],
        ['Cancel', 'btn btn-ghost btn-sm'],
      ],
      [],
      [],
      [],
    ]);
    for (const row of rows().slice(2)) expect(actionsOf(row)).toHaveTextContent(/^—$/);
    expect(
      within(actionsOf(rows()[0])).getByRole('button', { name: 'Start' }),
    ).toHaveAccessibleDescription('Titanium Alloy Plating');
  });

  it.each<[string, Partial<Membership>, boolean, boolean, boolean]>([
    ['tesoro only', { roles: ['tesoro'] }, false, true, false],
    ['crafter', { roles: ['crafter'] }, false, true, true],
    ['encargado', { management_level: 'encargado' }, false, true, true],
    ['admin', { management_level: 'admin' }, false, true, true],
    ['no level and no qualifying role', { roles: ['minero', 'usuario'] }, false, false, false],
    ['platform administrator', { roles: [] }, true, true, true],
  ])('%s', async (_who, membership, admin, queue, run) => {
    serve();
    showPage(membership, admin);
    await table();
    expect(queueButton() !== null).toBe(queue);
    const buttons = rows().flatMap((row) => within(actionsOf(row)).queryAllByRole('button'));
    expect(buttons.length).toBe(run ? 4 : 0);
    if (!run) for (const row of rows()) expect(actionsOf(row)).toHaveTextContent(/^—$/);
  });

  it('shows Retry as plain text when the load fails, and keeps the queue button', async () => {
    serve({ [JOBS]: { status: 500, body: { error: 'boom' } } });
    showPage();
    const retry = await screen.findByText('Retry');
    expect(retry).toHaveClass('form-err');
    expect(retry.tagName).not.toBe('BUTTON');
    expect(screen.queryByRole('table')).toBeNull();
    expect(queueButton()).toBeInTheDocument();
  });

  it('shows the empty queue in a panel', async () => {
    serve({ [JOBS]: { status: 200, body: { jobs: [] } } });
    showPage();
    const empty = await screen.findByText('Queue is empty. Queue a craft from a recipe.');
    expect(empty.closest('.panel')).not.toBeNull();
    expect(document.querySelector('.page-h .meta')).toHaveTextContent('// 0');
  });
});

describe('job actions', () => {
  it.each([
    ['j1', 0, 'Start', 'advance'],
    ['j1', 0, 'Cancel', 'cancel'],
    ['j2', 1, 'Complete', 'advance'],
  ])(
    'job %s, row %i: %s sends %s without a body and reloads',
    async (id, index, button, action) => {
      const service = serve();
      const user = showPage();
      await table();
      await user.click(within(actionsOf(rows()[index])).getByRole('button', { name: button }));
      const sent = service.calls(`POST /api/v1/orgs/7/craft-jobs/${id}/${action}`);
      expect(sent).toHaveLength(1);
      expect(sent[0].body).toBeUndefined();
      await waitFor(() => expect(service.calls(JOBS)).toHaveLength(2));
      await table();
      expect(rows()[index]).toContainElement(document.activeElement as HTMLElement);
    },
  );

  it('gives the focus back to the row acted on once the reload has replaced the table', async () => {
    let release = () => {};
    let loads = 0;
    serve({
      [JOBS]: () => {
        loads += 1;
        if (loads === 1) return { status: 200, body: { jobs: EVERY_STATUS } };
        const started = [{ ...EVERY_STATUS[0], status: 'in_progress' }, ...EVERY_STATUS.slice(1)];
        return new Promise((done) => {
          release = () => done({ status: 200, body: { jobs: started } });
        });
      },
    });
    const user = showPage();
    await table();
    await user.click(within(actionsOf(rows()[0])).getByRole('button', { name: 'Start' }));
    await screen.findByText('Loading…');
    expect(document.activeElement).toBe(document.body);
    release();
    await table();
    await waitFor(() =>
      expect(within(actionsOf(rows()[0])).getByRole('button', { name: 'Complete' })).toHaveFocus(),
    );
  });

  it('a refused action leaves the table as it was, with no message and no reload', async () => {
    const service = serve({
      'POST /api/v1/orgs/7/craft-jobs/j1/advance': {
        status: 409,
        body: { error: 'a completed job cannot advance' },
      },
    });
    const user = showPage();
    await table();
    const before = screen.getByRole('table').innerHTML;
    await user.click(within(actionsOf(rows()[0])).getByRole('button', { name: 'Start' }));
    await waitFor(() =>
      expect(service.calls('POST /api/v1/orgs/7/craft-jobs/j1/advance')).toHaveLength(1),
    );
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByRole('table').innerHTML).toBe(before);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(service.calls(JOBS)).toHaveLength(1);
  });

  it('keeps the buttons enabled while the request runs, so a second click sends again', async () => {
    let release = () => {};
    const service = serve({
      'POST /api/v1/orgs/7/craft-jobs/j1/cancel': () =>
        new Promise((done) => {
          release = () => done({ status: 204 });
        }),
    });
    const user = showPage();
    await table();
    const cancel = within(actionsOf(rows()[0])).getByRole('button', { name: 'Cancel' });
    await user.click(cancel);
    expect(cancel).toBeEnabled();
    await user.click(cancel);
    expect(service.calls('POST /api/v1/orgs/7/craft-jobs/j1/cancel')).toHaveLength(2);
    release();
  });
});

describe('queue form', () => {
  async function openForm(membership: Partial<Membership> = { roles: ['crafter'] }) {
    const service = serve();
    const user = showPage(membership);
    await table();
    await user.click(queueButton()!);
    return { service, user };
  }

  async function pickPlating(user: ReturnType<typeof userEvent.setup>) {
    await user.type(screen.getByRole('textbox', { name: 'Recipe' }), 'ti');
    await user.click(await screen.findByRole('button', { name: /^Titanium Alloy Plating/ }));
  }

  const queueBody = (service: ReturnType<typeof serve>) =>
    service.calls(QUEUE).map((r) => JSON.parse(r.body!));

  it('opens under the header with the search focused, and the header button closes it', async () => {
    const { user } = await openForm();
    const search = screen.getByRole('textbox', { name: 'Recipe' });
    expect(search).toHaveFocus();
    expect(search).toHaveAttribute('placeholder', 'Search recipe…');
    expect(search.closest('.panel.page-form')).not.toBeNull();
    const toggle = screen.getByRole('button', { name: 'Cancel', expanded: true });
    await user.click(toggle);
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(queueButton()).toHaveAttribute('aria-expanded', 'false');
  });

  it('lists the found recipes with their times and shows the picked one with its materials', async () => {
    const { service, user } = await openForm();
    await user.type(screen.getByRole('textbox', { name: 'Recipe' }), 'ti');
    await screen.findByRole('button', { name: /^Titanium Alloy Plating/ });
    expect(service.calls(search('ti'))).toHaveLength(1);
    const results = Array.from(document.querySelectorAll('.cat-result'), (b) => [
      b.firstChild!.textContent,
      b.querySelector('.tag')!.textContent,
    ]);
    expect(results).toEqual([
      ['Titanium Alloy Plating', '1h 5m'],
      ['Titanium Dust', '—'],
    ]);
    await user.click(screen.getByRole('button', { name: /^Titanium Alloy Plating/ }));
    const picked = document.querySelector('.picked')!;
    expect(picked.querySelector('strong')).toHaveTextContent('Titanium Alloy Plating');
    expect(picked.querySelector('.tag')).toHaveTextContent('1h 5m');
    const chips = Array.from(
      document.querySelectorAll('.role-chips .role-chip'),
      (c) => c.textContent,
    );
    expect(chips).toEqual(['Titanium · 2', 'Aluminum · 0.5']);
    const owner = screen.getByRole('group', { name: 'Output owner' });
    expect(
      within(owner)
        .getAllByRole('button')
        .map((b) => [b.textContent, b.className]),
    ).toEqual([
      ['Red Hollow', 'on'],
      ['Me', ''],
    ]);
    expect(screen.getByRole('spinbutton', { name: 'Qty' })).toHaveValue(1);
    expect(screen.getByRole('spinbutton', { name: 'Qty' })).toHaveAttribute('min', '1');
    expect(screen.getByRole('textbox', { name: 'Location' })).toHaveAttribute(
      'placeholder',
      'Hangar · Area18',
    );
  });

  it('shows no materials row for a recipe without inputs', async () => {
    const { user } = await openForm();
    await user.type(screen.getByRole('textbox', { name: 'Recipe' }), 'ti');
    await user.click(await screen.findByRole('button', { name: /^Titanium Dust/ }));
    expect(screen.queryByText('Materials')).toBeNull();
    expect(document.querySelector('.role-chips')).toBeNull();
  });

  it.each([
    ['the defaults', async () => {}, { outputOwnerType: 'org', quantity: 1 }],
    [
      'an empty quantity and a location with spaces',
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.clear(screen.getByRole('spinbutton', { name: 'Qty' }));
        await user.type(screen.getByRole('textbox', { name: 'Location' }), '  Hangar · Area18 ');
      },
      { outputOwnerType: 'org', quantity: 1, locationName: '  Hangar · Area18 ' },
    ],
    [
      'output for the member and a quantity',
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(screen.getByRole('button', { name: 'Me' }));
        await user.clear(screen.getByRole('spinbutton', { name: 'Qty' }));
        await user.type(screen.getByRole('spinbutton', { name: 'Qty' }), '3');
      },
      { outputOwnerType: 'user', quantity: 3 },
    ],
  ])('queues with %s, then closes the form and reloads', async (_what, fill, expected) => {
    const { service, user } = await openForm();
    await pickPlating(user);
    await fill(user);
    await user.click(screen.getByRole('button', { name: 'Queue craft' }));
    await waitFor(() => expect(queueBody(service)).toEqual([{ recipeId: 'r1', ...expected }]));
    await waitFor(() => expect(service.calls(JOBS)).toHaveLength(2));
    expect(document.querySelector('.page-form')).toBeNull();
    expect(queueButton()).toHaveFocus();
  });

  it('a tesoro member may queue too', async () => {
    const { service, user } = await openForm({ roles: ['tesoro'] });
    await pickPlating(user);
    await user.click(screen.getByRole('button', { name: 'Queue craft' }));
    await waitFor(() => expect(service.calls(QUEUE)).toHaveLength(1));
  });

  it('reads "Creating…" and is disabled while sending; Enter sends nothing', async () => {
    let release = () => {};
    const service = serve({
      [QUEUE]: () =>
        new Promise((done) => {
          release = () => done({ status: 201, body: { id: 'j9' } });
        }),
    });
    const user = showPage();
    await table();
    await user.click(queueButton()!);
    await pickPlating(user);
    await user.type(screen.getByRole('textbox', { name: 'Location' }), 'Area18{Enter}');
    await user.type(screen.getByRole('spinbutton', { name: 'Qty' }), '{Enter}');
    expect(service.calls(QUEUE)).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: 'Queue craft' }));
    const busy = screen.getByRole('button', { name: 'Creating…' });
    expect(busy).toBeDisabled();
    release();
    await waitFor(() => expect(document.querySelector('.page-form')).toBeNull());
  });

  it.each([
    [
      { status: 400, body: { error: 'quantity: must be a whole number from 1 to 100000' } },
      'quantity: must be a whole number from 1 to 100000',
    ],
    [{ status: 200, body: undefined }, 'error'],
  ])('a failed queueing shows %j and keeps the values', async (reply, message) => {
    const service = serve({ [QUEUE]: reply });
    const user = showPage();
    await table();
    await user.click(queueButton()!);
    await pickPlating(user);
    await user.click(screen.getByRole('button', { name: 'Me' }));
    await user.type(screen.getByRole('textbox', { name: 'Location' }), 'Area18');
    await user.click(screen.getByRole('button', { name: 'Queue craft' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(message);
    expect(alert).toHaveClass('form-err');
    expect(screen.getByRole('textbox', { name: 'Location' })).toHaveValue('Area18');
    expect(screen.getByRole('button', { name: 'Me' })).toHaveClass('on');
    expect(screen.getByRole('button', { name: 'Queue craft' })).toBeEnabled();
    expect(service.calls(JOBS)).toHaveLength(1);
    // Pressing again sends again, and clears the old message while it runs.
    await user.click(screen.getByRole('button', { name: 'Queue craft' }));
    await waitFor(() => expect(service.calls(QUEUE)).toHaveLength(2));
  });

  it('closing discards the form: reopening starts afresh', async () => {
    const { user } = await openForm();
    await pickPlating(user);
    await user.type(screen.getByRole('textbox', { name: 'Location' }), 'Area18');
    await user.click(screen.getByRole('button', { name: 'Cancel', expanded: true }));
    await user.click(queueButton()!);
    expect(screen.getByRole('textbox', { name: 'Recipe' })).toHaveValue('');
    expect(document.querySelector('.cat-results')).toBeNull();
  });

  it('sends the search text percent-encoded, never with a plus sign', async () => {
    const { service, user } = await openForm();
    await user.type(screen.getByRole('textbox', { name: 'Recipe' }), ' fr 66 ');
    await waitFor(() =>
      expect(service.sent.some((r) => r.path.startsWith('/api/v1/recipes'))).toBe(true),
    );
    expect(
      service.sent.filter((r) => r.path.startsWith('/api/v1/recipes')).map((r) => r.path),
    ).toEqual(['/api/v1/recipes?q=fr%2066']);
  });
});
