import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Blueprint, BlueprintRecipe } from '../../api';
import { useAuth } from '../../auth/use-auth';
import { makeMembership } from '../../test/frame-support';
import { setLanguage } from '../../i18n/setup';
import { fakeService } from '../../test/fake-service';
import { member } from '../../test/stock-records';
import { BlueprintsPage } from './blueprints-page';

const LIST = 'GET /api/v1/orgs/o1/blueprints';
const MEMBERS = 'GET /api/v1/orgs/o1/members';
const ME = 'me@x.test';

const bp = (id: string, name: string, over: Partial<Blueprint> = {}): Blueprint => ({
  id,
  name,
  type: null,
  size: null,
  grade: null,
  owners: [],
  ...over,
});

const BLUEPRINTS: Blueprint[] = [
  bp('b1', 'ORC-mkX Helmet', {
    type: 'Char_Armor_Helmet',
    size: 2,
    grade: 'B',
    owners: ['ms-me', 'ms-gone'],
  }),
  bp('b2', 'Arclight Pistol', { type: 'WeaponPistol', size: 0, grade: 3, owners: ['ms-zed'] }),
  bp('b3', 'Salvage Rig', { type: '', owners: ['ms-pend'] }),
  bp('b4', 'Coda Pistol', { type: 'WeaponPistol', size: 1 }),
];

const PEOPLE = [
  member({ membership_id: 'ms-zed', display_name: 'zed Quill', email: 'zed@x.test' }),
  member({ membership_id: 'ms-me', display_name: 'Me Myself', email: ME }),
  member({ membership_id: 'ms-pend', display_name: 'Pat', status: 'pending' }),
  member({ membership_id: 'ms-amy', display_name: null, email: 'amy.b@x.test' }),
];

const RECIPE: BlueprintRecipe = {
  name: 'ORC-mkX Helmet',
  type: 'Char_Armor_Helmet',
  size: 2,
  grade: 'B',
  craft_time_seconds: 240,
  materials: [
    { part: 'Shell', resource: 'Aluminum', quantity: '0.050', kind: 'scu', min_quality: 300 },
    { part: null, resource: 'Hadanite', quantity: 4, kind: 'item', min_quality: null },
  ],
};

function serve(overrides: Parameters<typeof fakeService>[0] = {}) {
  return fakeService({
    [LIST]: { status: 200, body: { blueprints: BLUEPRINTS } },
    [MEMBERS]: { status: 200, body: { members: PEOPLE } },
    'GET /api/v1/orgs/o1/blueprints/b1/recipe': { status: 200, body: RECIPE },
    'PUT /api/v1/orgs/o1/blueprints/b1': { status: 204 },
    'PUT /api/v1/orgs/o1/blueprints/b2': { status: 204 },
    'PUT /api/v1/orgs/o1/blueprints/b4': { status: 204 },
    ...overrides,
  });
}

/** Follows a link to another clan's blueprints, as the clan switch would. */
function OtherClanLink() {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate('/clan/o2/blueprints')}>
      other clan
    </button>
  );
}

function showPage({ email = ME, admin = false, level = 'member' } = {}) {
  useAuth.setState({
    user: { email, display_name: 'Me', is_platform_admin: admin },
    memberships: [
      makeMembership({ org_id: 'o1', management_level: level }),
      makeMembership({ org_id: 'o2' }),
    ],
  });
  return render(
    <MemoryRouter initialEntries={['/clan/o1/blueprints']}>
      <Routes>
        <Route
          path="/clan/:orgId/blueprints"
          element={
            <>
              <OtherClanLink />
              <BlueprintsPage />
            </>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
}

const ready = () => waitFor(() => expect(screen.getByRole('grid')).toBeInTheDocument());
const counter = () => document.querySelector('.page-h .meta')?.textContent;
const rows = () => within(screen.getByRole('grid')).queryAllByRole('row').slice(1);
const names = () => rows().map((r) => r.querySelector('.bp-name')?.textContent);
const headers = () => screen.getAllByRole('columnheader').map((h) => h.textContent);
const row = (name: string) => rows().find((r) => within(r).queryByText(name))!;
const box = (tip: string) => screen.getByRole('checkbox', { name: tip });

/** A reply that waits until the test lets it go. */
function held(status: number) {
  let release = () => {};
  const reply = new Promise<{ status: number }>((done) => {
    release = () => done({ status });
  });
  return { reply, release: () => act(async () => release()) };
}

beforeEach(() => useAuth.setState({ user: null, memberships: [] }));
afterEach(() => vi.unstubAllGlobals());

describe('loading', () => {
  it('asks for blueprints and members together and shows the matrix of active members', async () => {
    const service = serve();
    showPage();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(service.sent.map((r) => `${r.method} ${r.path}`).sort()).toEqual([LIST, MEMBERS]);
    await ready();
    expect(screen.getByRole('heading', { name: 'Blueprints' })).toBeInTheDocument();
    expect(counter()).toBe('// 4');
    // Member columns by short name; the pending member gets none.
    expect(headers()).toEqual(['Result', 'Type', 'Size', 'Grade', 'amy.b', 'Me', 'zed']);
    expect(screen.getByRole('columnheader', { name: 'amy.b' })).toHaveAttribute(
      'title',
      'amy.b@x.test',
    );
    expect(screen.getByRole('columnheader', { name: 'zed' })).toHaveAttribute('title', 'zed Quill');
    expect(names()).toEqual(['ORC-mkX Helmet', 'Arclight Pistol', 'Salvage Rig', 'Coda Pistol']);

    const helmet = row('ORC-mkX Helmet');
    expect(helmet).toHaveClass('irow', 'leaf');
    expect(within(helmet).getByText('ORC-mkX Helmet')).toHaveAttribute('title', 'ORC-mkX Helmet');
    expect([...helmet.querySelectorAll('td')].slice(0, 4).map((c) => c.textContent)).toEqual([
      'ORC-mkX Helmet',
      'Helmet',
      '2',
      'B',
    ]);
    expect(
      [...row('Arclight Pistol').querySelectorAll('td.num')].map((c) => c.textContent),
    ).toEqual(['0', '3']);
    expect(
      [...row('Salvage Rig').querySelectorAll('td')].slice(1, 4).map((c) => c.textContent),
    ).toEqual(['—', '', '']);
    // Ticks follow the owners; a pending or departed owner shows nowhere.
    const ticked = (name: string) =>
      within(row(name))
        .getAllByRole('checkbox')
        .map((c) => (c as HTMLInputElement).checked);
    expect(ticked('ORC-mkX Helmet')).toEqual([false, true, false]);
    expect(ticked('Arclight Pistol')).toEqual([false, false, true]);
    expect(ticked('Salvage Rig')).toEqual([false, false, false]);
    expect(box('zed has "Arclight Pistol"')).toBeChecked();
  });

  it('heads a member whose display name is empty by that name, not by e-mail', async () => {
    serve({
      [MEMBERS]: {
        status: 200,
        body: {
          members: [
            ...PEOPLE,
            member({ membership_id: 'ms-nn', display_name: '', email: 'nn@x.test' }),
          ],
        },
      },
    });
    showPage();
    await ready();
    // The empty short name sorts first; neither header text nor tooltip is the e-mail.
    expect(headers()).toEqual(['Result', 'Type', 'Size', 'Grade', '', 'amy.b', 'Me', 'zed']);
    const nameless = screen.getAllByRole('columnheader')[4];
    expect(nameless).toHaveAttribute('title', '');
    expect(within(row('Coda Pistol')).getAllByRole('checkbox')[0]).toHaveAttribute(
      'title',
      ' has "Coda Pistol"',
    );
  });

  it('shows only the four fixed columns when the member list fails', async () => {
    serve({ [MEMBERS]: { status: 500, body: { error: 'down' } } });
    showPage();
    await ready();
    expect(headers()).toEqual(['Result', 'Type', 'Size', 'Grade']);
    expect(screen.queryAllByRole('checkbox')).toHaveLength(0);
    expect(names()).toHaveLength(4);
  });

  it('shows "Retry" as plain error text when the blueprint list fails', async () => {
    serve({ [LIST]: { status: 500, body: { error: 'down' } } });
    showPage();
    const retry = await screen.findByText('Retry');
    expect(retry).toHaveClass('form-err');
    expect(retry.tagName).not.toBe('BUTTON');
    expect(screen.queryByRole('grid')).toBeNull();
    expect(screen.queryByText('Loading…')).toBeNull();
  });

  it('loads again with filters reset when the clan changes', async () => {
    const service = serve({
      'GET /api/v1/orgs/o2/blueprints': {
        status: 200,
        body: { blueprints: [bp('x1', 'Far Helmet')] },
      },
      'GET /api/v1/orgs/o2/members': { status: 200, body: { members: [] } },
    });
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.type(screen.getByPlaceholderText('output name…'), 'pistol');
    expect(counter()).toBe('// 2 / 4');
    await user.click(screen.getByRole('button', { name: 'other clan' }));
    await waitFor(() => expect(names()).toEqual(['Far Helmet']));
    expect(screen.getByPlaceholderText('output name…')).toHaveValue('');
    expect(counter()).toBe('// 1');
    expect(service.calls('GET /api/v1/orgs/o2/blueprints')).toHaveLength(1);
  });
});

describe('filters', () => {
  it('offers (todos) and the type labels, and filters by name and type together', async () => {
    serve();
    const user = userEvent.setup();
    showPage();
    await ready();
    const type = screen.getByLabelText('Output type');
    expect(
      within(type)
        .getAllByRole('option')
        .map((o) => [o.getAttribute('value'), o.textContent]),
    ).toEqual([
      ['(todos)', '(todos)'],
      ['Char_Armor_Helmet', 'Helmet'],
      ['WeaponPistol', 'Weapon Pistol'],
    ]);
    await user.selectOptions(type, 'WeaponPistol');
    expect(names()).toEqual(['Arclight Pistol', 'Coda Pistol']);
    expect(counter()).toBe('// 2 / 4');
    await user.type(screen.getByLabelText('Search'), ' CODA ');
    expect(names()).toEqual(['Coda Pistol']);
    expect(counter()).toBe('// 1 / 4');
    await user.type(screen.getByLabelText('Search'), 'x');
    expect(names()).toEqual([]);
    expect(counter()).toBe('// 0 / 4');
    // The header row stays, the empty text below it.
    expect(headers()).toHaveLength(7);
    expect(screen.getByText('No recipes to show.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Reset filters' }));
    expect(names()).toHaveLength(4);
    expect(type).toHaveValue('(todos)');
    expect(screen.getByLabelText('Search')).toHaveValue('');
    expect(screen.queryByText('No recipes to show.')).toBeNull();
  });

  it('keeps (todos), Size and Grade in Spanish and translates the rest', async () => {
    serve();
    showPage();
    await ready();
    act(() => setLanguage('es'));
    expect(headers().slice(0, 4)).toEqual(['Resultado', 'Tipo', 'Size', 'Grade']);
    expect(screen.getByPlaceholderText('nombre del resultado…')).toBeInTheDocument();
    expect(
      within(screen.getByLabelText('Tipo de salida')).getAllByRole('option')[0],
    ).toHaveTextContent('(todos)');
    expect(box('zed tiene "Arclight Pistol"')).toBeChecked();
  });
});

describe('who may tick', () => {
  const enabled = () =>
    rows().map((r) =>
      within(r)
        .getAllByRole('checkbox')
        .map((c) => !(c as HTMLInputElement).disabled),
    )[0];

  it.each([
    ['a plain member: own column only', {}, [false, true, false]],
    ['a manager ("encargado"): every column', { level: 'encargado' }, [true, true, true]],
    ['an "admin": every column', { level: 'admin' }, [true, true, true]],
    ['a platform administrator: every column', { admin: true }, [true, true, true]],
    ['a stranger by e-mail: none', { email: 'ME@x.test' }, [false, false, false]],
  ])('%s', async (_, who, expected) => {
    serve();
    showPage(who);
    await ready();
    expect(enabled()).toEqual(expected);
  });
});

describe('ticking', () => {
  it('ticks at once and sends the change, without reloading', async () => {
    const service = serve();
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(box('Me has "Coda Pistol"'));
    expect(box('Me has "Coda Pistol"')).toBeChecked();
    await waitFor(() => expect(service.calls('PUT /api/v1/orgs/o1/blueprints/b4')).toHaveLength(1));
    expect(JSON.parse(service.calls('PUT /api/v1/orgs/o1/blueprints/b4')[0].body!)).toEqual({
      owned: true,
      membershipId: 'ms-me',
    });
    await user.click(box('Me has "ORC-mkX Helmet"'));
    expect(box('Me has "ORC-mkX Helmet"')).not.toBeChecked();
    await waitFor(() =>
      expect(JSON.parse(service.calls('PUT /api/v1/orgs/o1/blueprints/b1')[0].body!)).toEqual({
        owned: false,
        membershipId: 'ms-me',
      }),
    );
    expect(service.calls(LIST)).toHaveLength(1);
    // A click on a box opens no recipe.
    expect(service.sent.some((r) => r.path.endsWith('/recipe'))).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('returns a refused tick to its former state, silently', async () => {
    const refusal = held(403);
    serve({ 'PUT /api/v1/orgs/o1/blueprints/b4': () => refusal.reply });
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(box('Me has "Coda Pistol"'));
    expect(box('Me has "Coda Pistol"')).toBeChecked();
    await refusal.release();
    await waitFor(() => expect(box('Me has "Coda Pistol"')).not.toBeChecked());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText(/error/i)).toBeNull();
  });

  it('undoes only the failed one of two overlapping changes', async () => {
    const first = held(500);
    const second = held(204);
    serve({
      'PUT /api/v1/orgs/o1/blueprints/b4': () => first.reply,
      'PUT /api/v1/orgs/o1/blueprints/b2': () => second.reply,
    });
    const user = userEvent.setup();
    showPage({ level: 'admin' });
    await ready();
    await user.click(box('amy.b has "Coda Pistol"'));
    await user.click(box('zed has "Arclight Pistol"'));
    expect(box('amy.b has "Coda Pistol"')).toBeChecked();
    expect(box('zed has "Arclight Pistol"')).not.toBeChecked();
    await first.release();
    await waitFor(() => expect(box('amy.b has "Coda Pistol"')).not.toBeChecked());
    expect(box('zed has "Arclight Pistol"')).not.toBeChecked();
    await second.release();
    expect(box('zed has "Arclight Pistol"')).not.toBeChecked();
  });

  it('undoes a refused change after a second click on the same box went through', async () => {
    const first = held(500);
    let calls = 0;
    serve({
      'PUT /api/v1/orgs/o1/blueprints/b4': () => (++calls === 1 ? first.reply : { status: 204 }),
    });
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(box('Me has "Coda Pistol"'));
    await user.click(box('Me has "Coda Pistol"'));
    expect(box('Me has "Coda Pistol"')).not.toBeChecked();
    // The first tick fails: its undo takes the member out again, which the box already shows.
    await first.release();
    expect(box('Me has "Coda Pistol"')).not.toBeChecked();
  });
});

describe('the recipe', () => {
  it('opens from any of the first four cells, with summary and materials', async () => {
    const service = serve();
    const user = userEvent.setup();
    showPage();
    await ready();
    const cells = row('ORC-mkX Helmet').querySelectorAll('td');
    for (const cell of [...cells].slice(0, 4)) {
      await user.click(cell);
      const dialog = await screen.findByRole('dialog', { name: 'ORC-mkX Helmet' });
      expect(dialog.querySelector('.bp-summary')).toHaveTextContent(
        'Type: Helmet · size 2 · grade B · Time: 240 s',
      );
      await user.keyboard('{Escape}');
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    }
    expect(service.calls('GET /api/v1/orgs/o1/blueprints/b1/recipe')).toHaveLength(4);

    await user.click(cells[0]);
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveStyle({ maxWidth: '640px' });
    const table = within(dialog).getByRole('table');
    expect(table).toHaveClass('mtable', 'res-table');
    expect(
      within(table)
        .getAllByRole('row')
        .map((r) => [...r.children].map((c) => c.textContent)),
    ).toEqual([
      ['Part', 'Required material', 'Qty', 'Min quality'],
      ['Shell', 'Aluminum', '0.05 SCU', '300'],
      ['', 'Hadanite', '4 units', '0'],
    ]);
  });

  it('says so when a recipe lists no materials', async () => {
    serve({
      'GET /api/v1/orgs/o1/blueprints/b3/recipe': {
        status: 200,
        body: {
          ...RECIPE,
          name: 'Salvage Rig',
          type: '',
          size: null,
          grade: 0,
          craft_time_seconds: null,
          materials: [],
        },
      },
    });
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(within(row('Salvage Rig')).getByText('Salvage Rig'));
    const dialog = await screen.findByRole('dialog', { name: 'Salvage Rig' });
    expect(within(dialog).getByText('No materials listed.')).toBeInTheDocument();
    expect(within(dialog).queryByRole('table')).toBeNull();
    expect(dialog.querySelector('.bp-summary')).toHaveTextContent(/^Type: — · Time: — s$/);
  });

  it('shows nothing when the recipe cannot be loaded', async () => {
    const service = serve();
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(within(row('Coda Pistol')).getByText('Coda Pistol'));
    await waitFor(() =>
      expect(service.calls('GET /api/v1/orgs/o1/blueprints/b4/recipe')).toHaveLength(1),
    );
    await new Promise((done) => setTimeout(done, 20));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('keyboard', () => {
  it('moves through the grid with one tab stop, opens recipes and ticks boxes', async () => {
    const service = serve();
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(screen.getByRole('button', { name: 'Reset filters' }));
    await user.tab();
    const first = within(row('ORC-mkX Helmet')).getByText('ORC-mkX Helmet');
    expect(first).toHaveFocus();
    // Only one element of the grid is in the tab order.
    const stops = [...screen.getByRole('grid').querySelectorAll('[tabindex="0"]')];
    expect(stops).toEqual([first]);

    await user.keyboard('{Enter}');
    await screen.findByRole('dialog', { name: 'ORC-mkX Helmet' });
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(first).toHaveFocus();

    // Down to the pistol, across to the own column ("Me", the sixth cell).
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}{End}{ArrowLeft}');
    expect(box('Me has "Coda Pistol"')).toHaveFocus();
    await user.keyboard(' ');
    expect(box('Me has "Coda Pistol"')).toBeChecked();
    await waitFor(() => expect(service.calls('PUT /api/v1/orgs/o1/blueprints/b4')).toHaveLength(1));

    // A disabled box cannot take the focus: its cell does.
    await user.keyboard('{ArrowRight}');
    const zedCell = box('zed has "Coda Pistol"').closest('td')!;
    expect(zedCell).toHaveFocus();
    await user.keyboard(' ');
    expect(box('zed has "Coda Pistol"')).not.toBeChecked();

    await user.keyboard('{Control>}{Home}{/Control}');
    expect(first).toHaveFocus();
    await user.keyboard('{ArrowRight} ');
    await screen.findByRole('dialog', { name: 'ORC-mkX Helmet' });
  });
});

describe('large clans', () => {
  it('renders only member columns near the view, keeping the focused one', async () => {
    const crowd = Array.from({ length: 60 }, (_, i) =>
      member({ membership_id: `c${i}`, display_name: `Pilot${String(i).padStart(2, '0')}` }),
    );
    serve({
      [MEMBERS]: { status: 200, body: { members: [...crowd, PEOPLE[1]] } },
      'PUT /api/v1/orgs/o1/blueprints/b1': { status: 204 },
    });
    const user = userEvent.setup({ delay: null });
    showPage({ level: 'admin' });
    await ready();
    const grid = screen.getByRole('grid');
    expect(grid).toHaveAttribute('aria-colcount', '65');
    // The columns are fitted to the area once it has been measured, with the
    // margins for scrolling added after the first frame.
    await waitFor(() => {
      expect(headers().length).toBeLessThan(30);
      expect(headers().length).toBeGreaterThan(4);
    });
    // Every row has the same cells as the header, gaps included.
    const cells = (r: HTMLElement) => r.querySelectorAll('td').length;
    const head = grid.querySelectorAll('thead th').length;
    expect(rows().map(cells)).toEqual(rows().map(() => head));

    await user.click(within(row('ORC-mkX Helmet')).getByText('ORC-mkX Helmet'));
    // The click opens the recipe once it has loaded; closed, it gives the focus back.
    await screen.findByRole('dialog');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await user.keyboard('{End}');
    // "Pilot59" sorts last; its box is out of the view but rendered for the focus.
    const last = box('Pilot59 has "ORC-mkX Helmet"');
    expect(last).toHaveFocus();
    expect(last.closest('td')).toHaveAttribute('aria-colindex', '65');
    await user.keyboard(' ');
    expect(last).toBeChecked();
  });

  const many = Array.from({ length: 400 }, (_, i) =>
    bp(`g${i}`, `Blueprint ${String(i).padStart(3, '0')}`, { owners: i % 2 ? ['ms-me'] : [] }),
  );

  it('renders only rows near the view, numbered for assistive technology', async () => {
    serve({ [LIST]: { status: 200, body: { blueprints: many } } });
    showPage();
    await ready();
    const grid = screen.getByRole('grid');
    expect(grid).toHaveAttribute('aria-rowcount', '401');
    const shown = rows();
    expect(shown.length).toBeGreaterThan(10);
    expect(shown.length).toBeLessThan(100);
    expect(shown[0]).toHaveAttribute('aria-rowindex', '2');
    expect(counter()).toBe('// 400');
  });

  it('keeps the focused row rendered when it lies outside the window', async () => {
    const service = serve({
      [LIST]: { status: 200, body: { blueprints: many } },
      'PUT /api/v1/orgs/o1/blueprints/g399': { status: 204 },
    });
    const user = userEvent.setup();
    showPage();
    await ready();
    await user.click(within(row('Blueprint 000')).getByText('Blueprint 000'));
    await user.keyboard('{Escape}');
    // The last row lies far outside the window; the last column is zed's.
    await user.keyboard('{Control>}{End}{/Control}{ArrowLeft}');
    const last = rows().find((r) => r.getAttribute('aria-rowindex') === '401')!;
    expect(within(last).getByText('Blueprint 399')).toBeInTheDocument();
    const mine = within(last).getByRole('checkbox', { name: 'Me has "Blueprint 399"' });
    expect(mine).toHaveFocus();
    expect(mine).toBeChecked();
    await user.keyboard(' ');
    await waitFor(() =>
      expect(service.calls('PUT /api/v1/orgs/o1/blueprints/g399')).toHaveLength(1),
    );
    expect(mine).not.toBeChecked();
  });
});
