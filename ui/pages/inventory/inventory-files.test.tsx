// The inventory's ways out and in: a row's history, Export CSV (download in a
// browser, the host's save dialog in the desktop window) and Import CSV.
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImportReport, Membership, StockRow } from '../../api';
import { useAuth } from '../../auth/use-auth';
import { fakeService, type SentRequest } from '../../test/fake-service';
import { installFakeHost, removeFakeHost } from '../../test/fake-host';
import { LOCATIONS, MATERIALS, member, membership } from '../../test/stock-records';
import { stockRow } from '../../test/stock-rows';
import { InventoryPage } from './inventory-page';
import { stockCsv } from './stock-csv';

const STOCK = 'GET /api/v1/orgs/o1/stock';
const DRY_RUN = 'POST /api/v1/orgs/o1/stock/import?dry_run=1';
const IMPORT = 'POST /api/v1/orgs/o1/stock/import';

const ROWS: StockRow[] = [
  stockRow({ id: 's1', catalog_item_id: 'm-quan', item_name: 'Quantanium', scu: 2, cscu: 200 }),
  stockRow({
    id: 's2',
    catalog_item_id: 'm-hada',
    item_name: 'Hadanite',
    material_type: 'mineria_gema',
    quantity: 3,
    scu: null,
    cscu: null,
    owner_type: 'user',
    owner_membership_id: 'ms-ann',
    owner_name: '=Ann',
    location_name: 'My Hangar',
  }),
];

function serve(overrides: Parameters<typeof fakeService>[0] = {}) {
  return fakeService({
    [STOCK]: { status: 200, body: { stock: ROWS } },
    'GET /api/v1/catalog/materials': { status: 200, body: { materials: MATERIALS } },
    'GET /api/v1/orgs/o1/locations': { status: 200, body: { locations: LOCATIONS } },
    'GET /api/v1/orgs/o1/members': {
      status: 200,
      body: { members: [member({ membership_id: 'ms-ann', display_name: 'Ann' })] },
    },
    ...overrides,
  });
}

function HistoryProbe() {
  const location = useLocation();
  return <output data-testid="history">{location.pathname + location.search}</output>;
}

function showPage(m: Membership = membership()) {
  useAuth.setState({
    user: { email: 'me@x.test', display_name: 'Me', is_platform_admin: false },
    memberships: [m],
  });
  return render(
    <MemoryRouter initialEntries={['/clan/o1/inventory']}>
      <Routes>
        <Route path="/clan/:orgId/inventory" element={<InventoryPage />} />
        <Route path="/clan/:orgId/history" element={<HistoryProbe />} />
      </Routes>
    </MemoryRouter>,
  );
}

const loaded = () => screen.findByText('Hadanite');
const statusLine = () => document.querySelector('.inv-status')?.textContent;

beforeEach(() => useAuth.setState({ user: null, memberships: [] }));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeHost();
});

describe('a row history', () => {
  it('opens the history filtered to the selected row, for a member who may not edit too', async () => {
    serve();
    const user = userEvent.setup();
    showPage(membership({ roles: ['crafter'] }));
    await loaded();
    await user.click(screen.getByRole('button', { name: 'History' }));
    expect(statusLine()).toBe('Select a table entry first.');

    for (let closed = document.querySelector('.twirl:not(.open)'); closed;) {
      await user.click(closed);
      closed = document.querySelector('.twirl:not(.open)');
    }
    const leaf = [...document.querySelectorAll<HTMLElement>('tr.irow.leaf')].find((r) =>
      r.textContent?.includes('=Ann'),
    );
    await user.click(leaf!);
    await user.click(screen.getByRole('button', { name: 'History' }));
    expect(await screen.findByTestId('history')).toHaveTextContent(
      '/clan/o1/history?item=m-hada&member=ms-ann&location=My+Hangar',
    );
  });
});

describe('Export CSV', () => {
  it('downloads the rows the filters show in a browser', async () => {
    serve();
    const blobs: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:export';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const clicked: { name: string; href: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push({ name: this.download, href: this.href });
    });
    const user = userEvent.setup();
    showPage();
    await loaded();
    await user.type(screen.getByRole('searchbox'), 'hada');
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));

    expect(clicked).toEqual([
      {
        name: expect.stringMatching(/^Red-Fleet-stock-\d{4}-\d{2}-\d{2}\.csv$/),
        href: 'blob:export',
      },
    ]);
    expect(blobs[0].type).toBe('text/csv;charset=utf-8');
    const bytes = new Uint8Array(await blobs[0].arrayBuffer());
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
    expect(text).toBe(stockCsv([ROWS[1]]));
    expect(text).toContain(",'=Ann,");
  });

  it('saves through the host in the desktop window and says where', async () => {
    serve();
    const host = installFakeHost({
      'dialog.save': () => ({ saved: true, path: '/home/me/stock.csv' }),
    });
    const user = userEvent.setup();
    showPage();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(statusLine()).toBe('Saved to /home/me/stock.csv'));
    expect(host.calls).toEqual([
      {
        cmd: 'dialog.save',
        args: {
          suggestedName: expect.stringMatching(/^Red-Fleet-stock-.*\.csv$/),
          content: stockCsv(ROWS),
        },
      },
    ]);
  });

  it.each([
    [() => ({ saved: false }), '2 of 2 item(s) · 2 group(s).'],
    [
      () => {
        throw new Error('cannot write /ro/stock.csv: Read-only file system');
      },
      '⚠ Could not save the file: cannot write /ro/stock.csv: Read-only file system',
    ],
  ])(
    'leaves the page alone when the dialog is cancelled, and shows a failed write',
    async (answer, line) => {
      serve();
      installFakeHost({ 'dialog.save': answer });
      const user = userEvent.setup();
      showPage();
      await loaded();
      await user.click(screen.getByRole('button', { name: 'Export CSV' }));
      await waitFor(() => expect(statusLine()).toBe(line));
    },
  );
});

const GOOD: ImportReport = {
  dry_run: true,
  applied: false,
  errors: [],
  lines: [
    {
      line: 2,
      action: 'add',
      stock_id: null,
      catalog_item_id: 'm-agri',
      item_name: 'Agricium',
      owner_type: 'org',
      quality: 640,
      scu: 4,
      location_name: 'Lorville',
    },
    {
      line: 3,
      action: 'merge',
      stock_id: 's2',
      catalog_item_id: 'm-hada',
      item_name: 'Hadanite',
      owner_type: 'user',
      owner_membership_id: 'ms-ann',
      owner_name: 'Ann',
      quality: 500,
      quantity: 2,
      location_name: 'My Hangar',
    },
  ],
};
const BAD: ImportReport = {
  ...GOOD,
  lines: [GOOD.lines[0]],
  errors: [
    { line: 3, column: 'quality', message: 'quality must be a whole number from 0 to 1000' },
  ],
};

const file = (text: string) => new File([text], 'stock.csv', { type: 'text/csv' });

describe('Import CSV', () => {
  it('is offered only to those who may add stock', async () => {
    serve();
    showPage(membership({ roles: ['crafter'] }));
    await loaded();
    expect(screen.queryByRole('button', { name: 'Import CSV' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Export CSV' })).toBeInTheDocument();
  });

  it('shows the dry run with errors first and imports only a clean file, then reloads', async () => {
    let dryRuns = 0;
    const service = serve({
      [DRY_RUN]: () => {
        dryRuns += 1;
        return dryRuns === 1
          ? { status: 422, body: { ...BAD, error: 'line 3: quality must be…' } }
          : { status: 200, body: GOOD };
      },
      [IMPORT]: { status: 200, body: { ...GOOD, dry_run: false, applied: true } },
    });
    const user = userEvent.setup();
    showPage();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Import CSV' }));
    const dialog = screen.getByRole('dialog', { name: 'Import CSV' });
    const submit = () => within(dialog).getByRole('button', { name: /^Import \d+ entries$/ });
    expect(submit()).toBeDisabled();

    await user.upload(
      within(dialog).getByLabelText('CSV file'),
      file('item,quality\r\nx,9999\r\n'),
    );
    expect(
      await within(dialog).findByText(
        '1 line(s) with errors: fix the file and pick it again. Nothing was written.',
      ),
    ).toBeInTheDocument();
    const rows = within(dialog).getAllByRole('row').slice(1);
    expect(rows.map((r) => r.textContent)).toEqual([
      '3qualityquality must be a whole number from 0 to 1000',
      '2—addAgricium · Red Fleet · Q 640 · 4 SCU · Lorville',
    ]);
    expect(submit()).toBeDisabled();
    expect(submit()).toHaveTextContent('Import 0 entries');
    expect(service.calls(DRY_RUN)[0].body).toBe('item,quality\r\nx,9999\r\n');
    expect(service.calls(IMPORT)).toHaveLength(0);

    await user.upload(within(dialog).getByLabelText('CSV file'), file('good'));
    expect(await within(dialog).findByText('2 entries ready to import.')).toBeInTheDocument();
    expect(
      within(dialog)
        .getAllByRole('row')
        .slice(1)
        .map((r) => r.textContent),
    ).toEqual([
      '2—addAgricium · Red Fleet · Q 640 · 4 SCU · Lorville',
      '3—mergeHadanite · Ann · Q 500 · 2 units · My Hangar',
    ]);
    const stockLoads = service.calls(STOCK).length;
    await user.click(submit());
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(service.calls(IMPORT).map((r: SentRequest) => r.body)).toEqual(['good']);
    expect(statusLine()).toBe('2 entries imported.');
    await waitFor(() => expect(service.calls(STOCK).length).toBe(stockLoads + 1));
  });

  it('keeps the dialog and writes nothing when the service refuses', async () => {
    const service = serve({
      [DRY_RUN]: { status: 403, body: { error: 'you may not add stock' } },
    });
    const user = userEvent.setup();
    showPage();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Import CSV' }));
    const dialog = screen.getByRole('dialog');
    await user.upload(within(dialog).getByLabelText('CSV file'), file('a'));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'The service refused the file: you may not add stock',
    );
    expect(service.calls(IMPORT)).toHaveLength(0);
    expect(within(dialog).getByRole('button', { name: 'Import 0 entries' })).toBeDisabled();
  });

  it('shows the new report when the real import finds a line no longer valid', async () => {
    const service = serve({
      [DRY_RUN]: { status: 200, body: GOOD },
      [IMPORT]: { status: 422, body: { ...BAD, dry_run: false } },
    });
    const user = userEvent.setup();
    showPage();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Import CSV' }));
    const dialog = screen.getByRole('dialog');
    await user.upload(within(dialog).getByLabelText('CSV file'), file('a'));
    await user.click(await within(dialog).findByRole('button', { name: 'Import 2 entries' }));
    expect(await within(dialog).findByText(/1 line\(s\) with errors/)).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(service.calls(STOCK)).toHaveLength(1);
  });
});
