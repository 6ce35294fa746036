import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HistoryRecord } from '../../api';
import { setLanguage } from '../../i18n/setup';
import { makeMember, renderRoute } from '../../test/clan-support';
import { fakeService } from '../../test/fake-service';
import { makeMembership, makeUser, signInAs, signOutState } from '../../test/frame-support';
import { HistoryPage } from './history-page';
import { absoluteWhen } from './history-time';

const HISTORY = '/api/v1/orgs/7/stock/history';
const NOW = Date.parse('2026-12-17T12:00:00Z');

function record(over: Partial<HistoryRecord>): HistoryRecord {
  return {
    id: 'h1',
    at: '2026-12-17T11:55:00Z',
    kind: 'added',
    actor_membership_id: 'ms-ana',
    actor_email: 'ana@brask.io',
    actor_name: 'Ana Ruiz',
    stock_id: 's1',
    catalog_item_id: 'c-gold',
    item_name: 'Gold',
    owner_type: 'org',
    quality: 500,
    location_name: 'Area18',
    before: null,
    after: { scu: 12 },
    changes: [],
    source: 'api',
    ...over,
  };
}

const FIRST_PAGE = [
  record({ id: 'h3', kind: 'edited', changes: [{ field: 'quality', from: 500, to: 620 }] }),
  record({
    id: 'h2',
    at: '2026-12-15T08:00:00Z',
    kind: 'transfer_out',
    before: { scu: 12 },
    after: { scu: 7 },
    counterpart_owner_type: 'user',
    counterpart_email: 'zed@brask.io',
    actor_name: null,
  }),
];
const SECOND_PAGE = [record({ id: 'h1', at: '2026-12-14T08:00:00Z', source: 'import' })];

function service(overrides: Record<string, unknown> = {}) {
  return fakeService({
    [`GET ${HISTORY}?limit=50`]: { status: 200, body: { history: FIRST_PAGE, next: 'cur 1' } },
    [`GET ${HISTORY}?limit=50&before=cur+1`]: {
      status: 200,
      body: { history: SECOND_PAGE, next: null },
    },
    'GET /api/v1/catalog/materials': {
      status: 200,
      body: {
        materials: [
          { id: 'c-gold', name: 'Gold' },
          { id: 'c-agri', name: 'Agricium' },
        ],
      },
    },
    'GET /api/v1/orgs/7/members': {
      status: 200,
      body: {
        members: [
          makeMember({ membership_id: 'ms-ana' }),
          makeMember({ membership_id: 'ms-zed', email: 'zed@brask.io', display_name: null }),
        ],
      },
    },
    'GET /api/v1/orgs/7/locations': {
      status: 200,
      body: { locations: [{ id: 'l1', name: 'Area18', custom: false }] },
    },
    ...(overrides as Record<string, { status: number; body?: unknown }>),
  });
}

const renderPage = (path = '/clan/7/history') =>
  renderRoute('/clan/:orgId/history', <HistoryPage />, path);

const rowTexts = () =>
  screen
    .getAllByRole('row')
    .slice(1)
    .map((row) =>
      within(row)
        .getAllByRole('cell')
        .map((cell) => cell.textContent),
    );

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now: NOW });
  signInAs(makeUser(), [makeMembership({ name: 'Red Hollow' })]);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  signOutState();
});

describe('the history page', () => {
  it('shows the records newest first and appends older ones with Load more', async () => {
    const fake = service();
    renderPage();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(await screen.findByText('quality 500 → 620')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Stock history' })).toBeInTheDocument();
    expect(rowTexts()).toEqual([
      ['5 minutes ago', 'Ana Ruiz', 'Gold', 'Red Hollow', 'quality 500 → 620', 'Area18'],
      [
        absoluteWhen('2026-12-15T08:00:00Z', 'en'),
        'ana@brask.io',
        'Gold',
        'Red Hollow',
        'transferred 5 SCU to zed@brask.io',
        'Area18',
      ],
    ]);
    expect(screen.getByText('5 minutes ago')).toHaveAttribute('datetime', '2026-12-17T11:55:00Z');

    await userEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(await screen.findByText('· CSV import')).toBeInTheDocument();
    expect(rowTexts()[2][4]).toBe('added 12 SCU · CSV import');
    expect(screen.queryByRole('button', { name: 'Load more' })).not.toBeInTheDocument();
    expect(fake.calls(`GET ${HISTORY}?limit=50&before=cur+1`)).toHaveLength(1);
  });

  it('reads its filters from the address and sends them to the service', async () => {
    const fake = service({
      [`GET ${HISTORY}?limit=50&item=c-gold&member=ms-zed&location=Area18`]: {
        status: 200,
        body: { history: [], next: null },
      },
    });
    renderPage('/clan/7/history?item=c-gold&member=ms-zed&location=Area18');
    expect(await screen.findByText('No changes match these filters.')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByLabelText('Item')).toHaveValue('c-gold'));
    expect(screen.getByLabelText('Member')).toHaveValue('ms-zed');
    expect(screen.getByLabelText('Location')).toHaveValue('Area18');
    expect(
      fake.calls(`GET ${HISTORY}?limit=50&item=c-gold&member=ms-zed&location=Area18`),
    ).toHaveLength(1);
  });

  it('reloads from the first page when a filter changes, and resets them all', async () => {
    const fake = service({
      [`GET ${HISTORY}?limit=50&item=c-agri`]: {
        status: 200,
        body: { history: [record({ id: 'h9', item_name: 'Agricium' })], next: null },
      },
    });
    renderPage();
    await screen.findByText('quality 500 → 620');
    await waitFor(() =>
      expect(screen.getAllByRole('option', { name: 'Agricium' })).toHaveLength(1),
    );
    await userEvent.selectOptions(screen.getByLabelText('Item'), 'c-agri');
    expect(await screen.findByText('Agricium', { selector: 'td' })).toBeInTheDocument();
    expect(rowTexts()).toHaveLength(1);
    expect(fake.calls(`GET ${HISTORY}?limit=50&item=c-agri`)).toHaveLength(1);

    await userEvent.click(screen.getByRole('button', { name: 'Reset filters' }));
    expect(await screen.findByText('quality 500 → 620')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reset filters' })).toBeDisabled();
  });

  it('says when nothing was recorded, and Retry when the list fails', async () => {
    service({ [`GET ${HISTORY}?limit=50`]: { status: 200, body: { history: [], next: null } } });
    renderPage();
    expect(await screen.findByText('No stock changes recorded yet.')).toBeInTheDocument();
    vi.unstubAllGlobals();

    service({ [`GET ${HISTORY}?limit=50`]: { status: 500, body: { error: 'boom' } } });
    renderPage('/clan/7/history?item=x');
    expect(await screen.findByText('Retry')).toBeInTheDocument();
  });

  it('keeps what is shown when Load more fails, and lets it be tried again', async () => {
    let fail = true;
    service({
      [`GET ${HISTORY}?limit=50&before=cur+1`]: () =>
        fail
          ? { status: 503, body: { error: 'later' } }
          : { status: 200, body: { history: SECOND_PAGE, next: null } },
    });
    renderPage();
    await screen.findByText('quality 500 → 620');
    const more = screen.getByRole('button', { name: 'Load more' });
    await userEvent.click(more);
    expect(await screen.findByText('Retry', { selector: '.form-err' })).toBeInTheDocument();
    expect(rowTexts()).toHaveLength(2);
    fail = false;
    more.focus();
    await userEvent.keyboard('{Enter}');
    expect(await screen.findByText('· CSV import')).toBeInTheDocument();
    expect(rowTexts()).toHaveLength(3);
    expect(screen.queryByText('Retry')).not.toBeInTheDocument();
  });

  it('speaks Spanish', async () => {
    service();
    act(() => setLanguage('es'));
    renderPage();
    expect(await screen.findByText('calidad 500 → 620')).toBeInTheDocument();
    expect(screen.getByText('hace 5 minutos')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Historial de stock' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cargar más' })).toBeInTheDocument();
  });
});
