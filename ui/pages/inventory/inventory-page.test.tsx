import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Membership, StockRow } from '../../api';
import { useAuth } from '../../auth/use-auth';
import { setLanguage } from '../../i18n/setup';
import { fakeService } from '../../test/fake-service';
import { InventoryPage } from './inventory-page';
import { LOCATIONS, MATERIALS, member, membership } from '../../test/stock-records';
import { stockRow } from '../../test/stock-rows';

const STOCK = 'GET /api/v1/orgs/o1/stock';
const MATERIALS_ROUTE = 'GET /api/v1/catalog/materials';
const LOCATIONS_ROUTE = 'GET /api/v1/orgs/o1/locations';
const MEMBERS_ROUTE = 'GET /api/v1/orgs/o1/members';

const ME = 'me@x.test';
const MEMBERS = [
  member({ membership_id: 'ms-me', display_name: 'Me', email: ME }),
  member({ membership_id: 'ms-ann', display_name: 'Ann', email: 'ann@x.test' }),
  member({ membership_id: 'ms-old', display_name: 'Old', status: 'pending' }),
];

const ROWS: StockRow[] = [
  stockRow({ id: 's1', item_name: 'Quantanium', quality: 500, scu: 2, cscu: 200 }),
  stockRow({ id: 's2', item_name: 'Quantanium', quality: 750, scu: 1.5, cscu: 150 }),
  stockRow({
    id: 's3',
    item_name: 'Hadanite',
    material_type: 'mineria_gema',
    quantity: 3,
    quality: 100,
    owner_type: 'user',
    owner_membership_id: 'ms-ann',
    owner_name: 'Ann',
  }),
  stockRow({
    id: 's4',
    item_name: 'Agricium',
    quality: 900,
    owner_type: 'user',
    owner_membership_id: 'ms-me',
    owner_name: 'Me',
  }),
  stockRow({ id: 'x1', category: 'component', item_name: 'Laser' }),
];

function serve(overrides: Parameters<typeof fakeService>[0] = {}) {
  return fakeService({
    [STOCK]: { status: 200, body: { stock: ROWS } },
    [MATERIALS_ROUTE]: { status: 200, body: { materials: MATERIALS } },
    [LOCATIONS_ROUTE]: { status: 200, body: { locations: LOCATIONS } },
    [MEMBERS_ROUTE]: { status: 200, body: { members: MEMBERS } },
    ...overrides,
  });
}

function showPage(m: Membership = membership(), admin = false) {
  useAuth.setState({
    user: { email: ME, display_name: 'Me', is_platform_admin: admin },
    memberships: [m],
  });
  return render(
    <MemoryRouter initialEntries={['/clan/o1/inventory']}>
      <Routes>
        <Route path="/clan/:orgId/inventory" element={<InventoryPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

const status = () => screen.getByRole('status').textContent;
const tableRows = () => screen.queryAllByRole('row').filter((r) => r.classList.contains('irow'));
const rowNamed = (text: string) => {
  const row = tableRows().find((r) => within(r).queryByText(text));
  if (!row) throw new Error(`no row with ${text}`);
  return row;
};
const twirlOf = (row: HTMLElement) => row.querySelector('.twirl') as HTMLElement;
const leafRow = (text: string) => {
  const row = tableRows().find((r) => r.classList.contains('leaf') && within(r).queryByText(text));
  if (!row) throw new Error(`no leaf with ${text}`);
  return row;
};

/** Opens every group, one disclosure mark at a time, as a user would. */
async function expandAll(user: ReturnType<typeof userEvent.setup>) {
  for (let closed = document.querySelector('.twirl:not(.open)'); closed;) {
    await user.click(closed);
    closed = document.querySelector('.twirl:not(.open)');
  }
}

beforeEach(() => useAuth.setState({ user: null, memberships: [] }));
afterEach(() => vi.unstubAllGlobals());

describe('loading', () => {
  it('loads the four lists together and shows material rows only, grouped', async () => {
    const service = serve();
    showPage();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(service.sent.map((r) => `${r.method} ${r.path}`).sort()).toEqual(
      [STOCK, MATERIALS_ROUTE, LOCATIONS_ROUTE, MEMBERS_ROUTE].sort(),
    );
    await waitFor(() => expect(screen.queryByText('Loading…')).toBeNull());
    expect(screen.getByText('// 4')).toBeInTheDocument();
    expect(tableRows().map((r) => r.querySelector('td:nth-child(2)')?.textContent)).toEqual([
      'Agricium',
      'Hadanite',
      'Quantanium',
    ]);
    expect(status()).toBe('4 of 4 item(s) · 3 group(s).');
    const quan = rowNamed('Quantanium');
    expect(quan).toHaveClass('irow', 'group', 'g0');
    expect(within(quan).getByText('(2)')).toHaveAttribute('title', '500\n750');
    expect(within(quan).getByText('Material')).toHaveClass('pill', 'material');
    expect(within(rowNamed('Hadanite')).getByText('Gema')).toHaveClass('pill', 'gema');
    expect(within(rowNamed('Hadanite')).getByText('100')).toHaveClass('qchip');
    const headers = screen.getAllByRole('columnheader').map((h) => h.textContent);
    expect(headers).toEqual([
      '',
      'Material',
      'Type',
      'Quality',
      'Qty',
      'SCU',
      'cSCU',
      'Location',
      'Owner',
      'Updated',
    ]);
  });

  it('loads normally when the member list fails, with only the clan as owner', async () => {
    serve({ [MEMBERS_ROUTE]: { status: 403, body: { error: 'no' } } });
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(status()).toBe('4 of 4 item(s) · 3 group(s).'));
    await expandAll(user);
    await user.click(leafRow('Me'));
    await user.click(screen.getByRole('button', { name: 'Transfer' }));
    expect(status()).toBe('Only the owner (or management) can propose transfers of that entry.');
  });

  it.each([STOCK, MATERIALS_ROUTE, LOCATIONS_ROUTE])(
    'shows "Retry" and the empty panel when %s fails',
    async (route) => {
      serve({ [route]: { status: 500, body: { error: 'down' } } });
      showPage();
      await waitFor(() => expect(status()).toBe('Retry'));
      expect(screen.queryByText('Loading…')).toBeNull();
      expect(screen.getByText('No items to show.')).toBeInTheDocument();
      expect(screen.getByRole('status')).toHaveClass('form-err');
    },
  );
});

describe('permissions', () => {
  it.each([
    ['a miner', membership({ roles: ['minero'] }), false, true],
    ['a salvager', membership({ roles: ['chatarrero'] }), false, true],
    ['the treasury', membership({ roles: ['tesoro'] }), false, true],
    ['a manager', membership({ roles: [], management_level: 'encargado' }), false, true],
    ['a platform admin', membership({ roles: [] }), true, true],
    ['a crafter', membership({ roles: ['crafter', 'usuario'] }), false, false],
  ])('%s sees the action row: %s', async (_, m, admin, sees) => {
    serve();
    const user = userEvent.setup();
    showPage(m, admin);
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    expect(screen.queryByRole('button', { name: '+ Add' }) !== null).toBe(sees);
    expect(screen.getByRole('button', { name: 'Reset filters' })).toBeInTheDocument();
    await expandAll(user);
    await user.dblClick(leafRow('Me'));
    expect(screen.queryByRole('dialog') !== null).toBe(sees);
  });
});

describe('selection and the tree', () => {
  it('reports missing and group selections, and lets the disclosure mark toggle without selecting', async () => {
    serve();
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await user.click(screen.getByRole('button', { name: 'Edit' }));
    expect(status()).toBe('Select a table entry first.');

    await user.click(twirlOf(rowNamed('Quantanium')));
    expect(rowNamed('Quantanium')).not.toHaveClass('selected');
    expect(twirlOf(rowNamed('Quantanium'))).toHaveClass('twirl', 'open');
    expect(rowNamed('500')).toHaveClass('group', 'g1');
    expect(rowNamed('500').querySelector('.tree')).toHaveStyle({ paddingLeft: '22px' });

    await user.click(rowNamed('Quantanium'));
    expect(rowNamed('Quantanium')).toHaveClass('selected');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(status()).toBe("That's a group: expand it and pick the specific entry (owner level).");

    await user.dblClick(rowNamed('750'));
    const location = tableRows()[5];
    expect(location).toHaveClass('g2');
    await user.dblClick(location);
    const leaf = tableRows()[6];
    expect(leaf).toHaveClass('irow', 'leaf');
    expect(leaf.querySelector('.twirl')).toBeNull();
    expect(leaf.textContent).toContain('1.5');

    await user.click(screen.getByRole('button', { name: 'Collapse all' }));
    expect(tableRows()).toHaveLength(3);
    // The hidden location row is still the selection.
    await user.click(screen.getByRole('button', { name: 'Edit' }));
    expect(status()).toBe("That's a group: expand it and pick the specific entry (owner level).");
    await user.dblClick(rowNamed('Hadanite'));
    expect(tableRows()).toHaveLength(4);
  });

  it('edits a selected row even after filtering hides it, then shows the message and reloads', async () => {
    const service = serve({ 'PATCH /api/v1/orgs/o1/stock/s2': { status: 204 } });
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await user.dblClick(rowNamed('Quantanium'));
    await user.dblClick(rowNamed('750'));
    await user.dblClick(tableRows()[5]);
    await user.click(tableRows()[6]);
    await user.type(screen.getByRole('searchbox'), 'agri');
    expect(tableRows()).toHaveLength(1);
    expect(status()).toBe('1 of 4 item(s) · 1 group(s).');
    await user.click(screen.getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByLabelText(/^Quality/)).toHaveValue(750);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(status()).toBe('Item updated.'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(service.calls(STOCK)).toHaveLength(2));

    await user.click(screen.getByRole('button', { name: 'Reset filters' }));
    expect(screen.getByRole('searchbox')).toHaveValue('');
    expect(tableRows().length).toBeGreaterThan(3);
    expect(status()).toBe('Item updated.');
  });
});

describe('the table from the keyboard', () => {
  const focusedRow = () => (document.activeElement as HTMLElement).closest('tr');
  const tabStops = () => tableRows().filter((r) => r.tabIndex === 0);

  it('is one tab stop; arrows, Right/Left, Home/End and Enter work it without a mouse', async () => {
    serve();
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    expect(screen.getByRole('treegrid')).toHaveAttribute('aria-label', 'Materials');
    expect(tabStops()).toEqual([rowNamed('Agricium')]);
    screen.getByRole('button', { name: 'Collapse all' }).focus();
    await user.tab();
    expect(focusedRow()).toBe(rowNamed('Agricium'));
    // Focus alone selects nothing; Space or a move does.
    expect(rowNamed('Agricium')).not.toHaveClass('selected');

    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(focusedRow()).toBe(rowNamed('Quantanium'));
    expect(rowNamed('Quantanium')).toHaveClass('selected');
    expect(tabStops()).toEqual([rowNamed('Quantanium')]);

    await user.keyboard('{ArrowRight}');
    expect(rowNamed('Quantanium')).toHaveAttribute('aria-expanded', 'true');
    expect(focusedRow()).toBe(rowNamed('Quantanium'));
    await user.keyboard('{ArrowRight}');
    expect(focusedRow()).toBe(rowNamed('500'));
    await user.keyboard('{ArrowRight}{ArrowRight}{ArrowRight}{ArrowRight}');
    // Open 500, into its location group, open it, on to its one entry.
    expect(focusedRow()).toHaveClass('leaf');
    expect(focusedRow()).toHaveClass('selected');
    await user.keyboard('{ArrowLeft}');
    expect(focusedRow()).toHaveClass('g2');
    // Close the location, out to 500, close it, out to Quantanium.
    await user.keyboard('{ArrowLeft}{ArrowLeft}{ArrowLeft}{ArrowLeft}');
    expect(focusedRow()).toBe(rowNamed('Quantanium'));
    await user.keyboard('{ArrowLeft}');
    expect(rowNamed('Quantanium')).toHaveAttribute('aria-expanded', 'false');
    expect(tableRows()).toHaveLength(3);

    await user.keyboard('{Home}');
    expect(focusedRow()).toBe(rowNamed('Agricium'));
    await user.keyboard('{Enter}');
    expect(tableRows()).toHaveLength(4);
    await user.keyboard('{End}');
    expect(focusedRow()).toBe(rowNamed('Quantanium'));
    // Enter opens the last group each time, down to Quantanium 750's one entry.
    await user.keyboard('{Enter}{End}{Enter}{End}{Enter}{End}');
    expect(tableRows()).toHaveLength(8);
    expect(focusedRow()).toHaveClass('leaf');
    await user.keyboard('{Enter}');
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Edit item')).toBeInTheDocument();
    expect(within(dialog).getByLabelText(/^Quality/)).toHaveValue(750);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();

    // Tab leaves the table at once; Shift+Tab comes back to the same row.
    const row = focusedRow();
    await user.tab();
    expect(focusedRow()).toBeNull();
    await user.tab({ shift: true });
    expect(focusedRow()).toBe(row);
  });

  it('a clicked row becomes the tab stop, and a mouse toggle neither selects nor moves it', async () => {
    serve();
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await user.click(rowNamed('Hadanite'));
    expect(tabStops()).toEqual([rowNamed('Hadanite')]);
    await user.keyboard('{ArrowUp}');
    expect(rowNamed('Agricium')).toHaveClass('selected');
    expect(focusedRow()).toBe(rowNamed('Agricium'));
  });

  it('gives the long, windowed table its size and each rendered row its place, and keeps the focused row', async () => {
    const many = Array.from({ length: 500 }, (_, i) =>
      stockRow({ id: `m${i}`, item_name: `Ore ${String(i).padStart(3, '0')}` }),
    );
    serve({ [STOCK]: { status: 200, body: { stock: many } } });
    const user = userEvent.setup();
    showPage();
    const grid = await screen.findByRole('treegrid');
    expect(grid).toHaveAttribute('aria-rowcount', '501');
    const rendered = tableRows();
    expect(rendered.length).toBeLessThan(500);
    expect(rendered[0]).toHaveAttribute('aria-rowindex', '2');
    expect(rendered.map((r) => Number(r.getAttribute('aria-rowindex')))).toEqual(
      rendered.map((_, i) => i + 2),
    );
    expect(within(grid).getAllByRole('row')[0]).toHaveAttribute('aria-rowindex', '1');

    rendered[0].focus();
    await user.keyboard('{End}');
    // The last row is rendered for the focus although it lies outside the window.
    expect(focusedRow()).toHaveAttribute('aria-rowindex', '501');
    expect(focusedRow()?.textContent).toContain('Ore 499');
    const after = tableRows();
    expect(after[after.length - 1]).toBe(focusedRow());
    // Between the window and the kept row lie rows that are not rendered.
    expect(Number(after[after.length - 2].getAttribute('aria-rowindex'))).toBeLessThan(400);
    await user.keyboard('{ArrowUp}');
    expect(focusedRow()).toHaveAttribute('aria-rowindex', '500');
    expect(focusedRow()?.textContent).toContain('Ore 498');
  });
});

describe('transfer and delete', () => {
  async function selectLeaf(user: ReturnType<typeof userEvent.setup>, owner: string) {
    await expandAll(user);
    await user.click(leafRow(owner));
  }

  it.each([
    ["another member's row, as a plain member", 'Hadanite', 'Ann', 'member', false],
    ["another member's row, as a manager", 'Hadanite', 'Ann', 'admin', true],
    ['my own row', 'Agricium', 'Me', 'member', true],
    ["the clan's row", 'Quantanium', 'Red Fleet', 'member', true],
  ])('%s: %s of %s as %s opens the dialog: %s', async (_, name, owner, level, opens) => {
    serve();
    const user = userEvent.setup();
    showPage(membership({ management_level: level }));
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await selectLeaf(user, owner);
    await user.click(screen.getByRole('button', { name: 'Transfer' }));
    if (opens) expect(screen.getByRole('dialog')).toHaveTextContent(`Origin: ${name}`);
    else {
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(status()).toBe('Only the owner (or management) can propose transfers of that entry.');
    }
  });

  it("opens another member's row for a manager but offers nothing: a proposal moves only the proposer's or the clan's stock", async () => {
    const service = serve({ 'POST /api/v1/orgs/o1/transfers': { status: 204 } });
    const user = userEvent.setup();
    showPage(membership({ management_level: 'admin' }));
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await selectLeaf(user, 'Ann');
    await user.click(screen.getByRole('button', { name: 'Transfer' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'Only the owner (or management) can propose transfers of that entry.',
    );
    expect(within(dialog).getByRole('button', { name: 'Transfer' })).toBeDisabled();
    expect(service.calls('POST /api/v1/orgs/o1/transfers')).toHaveLength(0);
  });

  it('closes a sent proposal with its message and does not reload', async () => {
    const service = serve({ 'POST /api/v1/orgs/o1/transfers': { status: 204 } });
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await selectLeaf(user, 'Me');
    await user.click(screen.getByRole('button', { name: 'Transfer' }));
    await user.type(screen.getByLabelText(/^Amount/), '1');
    await user.type(screen.getByLabelText('New owner'), 'Red Fleet');
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Transfer' }));
    await waitFor(() =>
      expect(status()).toBe('Transfer proposed — pending acceptance (see Transfers).'),
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(service.calls(STOCK)).toHaveLength(1);
  });

  it('shows a refused delete behind the open dialog, then deletes, clears the selection and reloads', async () => {
    let refuse = true;
    const service = serve({
      'DELETE /api/v1/orgs/o1/stock/s4': () =>
        refuse ? { status: 403, body: { error: 'forbidden' } } : { status: 204 },
    });
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await selectLeaf(user, 'Me');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveTextContent('Delete the Agricium entry?');
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(status()).toBe('⚠ forbidden'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    refuse = false;
    service.handlers[STOCK] = { status: 200, body: { stock: ROWS.filter((r) => r.id !== 's4') } };
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(status()).toBe('Item deleted.'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(screen.getByText('// 3')).toBeInTheDocument());
    expect(document.querySelector('.selected')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Edit' }));
    expect(status()).toBe('Select a table entry first.');
  });

  it('shows a markup name literally in the delete question', async () => {
    serve({
      [STOCK]: { status: 200, body: { stock: [stockRow({ id: 'z', item_name: '<b>ore & co' })] } },
    });
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(1));
    await user.dblClick(tableRows()[0]);
    await user.dblClick(tableRows()[1]);
    await user.dblClick(tableRows()[2]);
    await user.click(tableRows()[3]);
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(screen.getByRole('dialog')).toHaveTextContent('Delete the <b>ore & co entry?');
  });
});

describe('filters', () => {
  it('offers choices from all rows and filters by type, location, owner and quality', async () => {
    serve();
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    const [type, location, owner] = screen.getAllByRole('combobox') as HTMLSelectElement[];
    expect([...type.options].map((o) => o.text)).toEqual(['all', 'Material', 'Gema', 'Salvage']);
    expect([...location.options].map((o) => o.value)).toEqual(['(todas)', 'Lorville', 'My Hangar']);
    expect([...owner.options].map((o) => o.value)).toEqual(['(todos)', 'Ann', 'Me', 'Red Fleet']);

    await user.selectOptions(type, 'mineria_gema');
    expect(status()).toBe('1 of 4 item(s) · 1 group(s).');
    await user.selectOptions(owner, 'Red Fleet');
    expect(screen.getByText('No items to show.')).toBeInTheDocument();
    expect([...owner.options]).toHaveLength(4);
    await user.click(screen.getByRole('button', { name: 'Reset filters' }));
    expect(status()).toBe('4 of 4 item(s) · 3 group(s).');

    const [low, high] = screen.getAllByRole('slider') as HTMLInputElement[];
    act(() => {
      setSlider(low, 600);
    });
    expect(status()).toBe('2 of 4 item(s) · 2 group(s).');
    act(() => {
      setSlider(high, 100);
    });
    expect(high.value).toBe('600');
    expect(document.querySelector('.range-vals')?.textContent).toBe('600 – 600');
    expect(document.querySelector('.range-fill')).toHaveStyle({
      left: 'calc(7px + 0.6 * (100% - 14px))',
    });
  });

  it('follows the language without losing filters', async () => {
    serve();
    const user = userEvent.setup();
    showPage();
    await waitFor(() => expect(tableRows()).toHaveLength(3));
    await user.type(screen.getByRole('searchbox'), 'quan');
    act(() => setLanguage('es'));
    expect(status()).toBe('2 de 4 item(s) · 1 grupo(s).');
    expect(screen.getByRole('searchbox')).toHaveValue('quan');
  });
});

function setSlider(input: HTMLInputElement, value: number) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  setter?.call(input, String(value));
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
