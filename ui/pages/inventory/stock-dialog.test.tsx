import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StockRow } from '../../api';
import { fakeService } from '../../test/fake-service';
import { REMEMBER_KEY } from './remembered-place';
import { StockDialog, type StockDialogProps } from './stock-dialog';
import { CLAN, LOCATIONS, MATERIALS, MEMBERS } from '../../test/stock-records';
import { stockRow } from '../../test/stock-rows';

const STOCK = 'POST /api/v1/orgs/o1/stock';

function open(props: Partial<StockDialogProps> = {}) {
  const onSaved = vi.fn();
  const onClose = vi.fn();
  const view = render(
    <StockDialog
      orgId="o1"
      mode="add"
      materials={MATERIALS}
      locations={LOCATIONS}
      members={MEMBERS}
      clanName={CLAN}
      onClose={onClose}
      onSaved={onSaved}
      {...props}
    />,
  );
  return { ...view, onSaved, onClose };
}

const field = (label: RegExp) => screen.getByLabelText(label) as HTMLInputElement;
const nameField = () => field(/^Name \(material\)/);
const qualityField = () => field(/^Quality \(0-1000\)/);
const scuField = () => field(/^SCU amount/);
const cscuField = () => field(/^cSCU amount/);
const locationField = () => field(/^Location/);
const ownerField = () => field(/^Owner/);
const errorText = () => screen.queryByRole('alert')?.textContent ?? '';

afterEach(() => vi.unstubAllGlobals());

describe('StockDialog checks', () => {
  it('checks material, owner, quality, amounts in that order, then sends the body', async () => {
    const service = fakeService({ [STOCK]: { status: 200, body: { merged: false } } });
    const user = userEvent.setup();
    const { onSaved } = open();
    expect(nameField()).toHaveFocus();
    const add = screen.getByRole('button', { name: 'Add' });

    await user.click(add);
    expect(errorText()).toBe('⚠ Pick a material from the list.');
    await user.type(nameField(), 'quantanium');
    expect(field(/^Type \(auto\)/).value).toBe('Material');
    await user.click(add);
    expect(errorText()).toBe('⚠ Pick an owner from the list.');
    await user.type(ownerField(), 'ann');
    await user.click(add);
    expect(errorText()).toBe('⚠ Pick an owner from the list.');
    await user.clear(ownerField());
    await user.type(ownerField(), ' Ann ');
    await user.click(add);
    expect(errorText()).toBe('⚠ Enter the quality.');
    await user.type(qualityField(), '750');
    await user.click(add);
    expect(errorText()).toBe('⚠ Fill in the amount fields.');
    await user.type(scuField(), '1.234');
    expect(cscuField().value).toBe('123.4');
    await user.type(locationField(), '  Lorville  ');
    expect(service.sent).toHaveLength(0);

    await user.click(add);
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith('inv.added'));
    expect(service.calls(STOCK).map((r) => r.body)).toEqual([
      '{"catalogItemId":"m-quan","ownerType":"user","ownerMembershipId":"ms-ann","quantity":0,"scu":1.234,"cscu":123.4,"quality":750,"locationName":"Lorville"}',
    ]);
    expect(localStorage.getItem(REMEMBER_KEY)).toBeNull();
  });

  it('refuses a fractional SCU for a material without cSCU and sends a salvage with quality 0', async () => {
    const service = fakeService({ [STOCK]: { status: 200, body: { merged: true } } });
    const user = userEvent.setup();
    const { onSaved } = open();
    await user.type(nameField(), 'Recycled Material Composite');
    expect(qualityField()).toBeDisabled();
    expect(qualityField().value).toBe('0');
    expect(qualityField().closest('.form-row')).toHaveAttribute('data-off');
    expect(cscuField()).toBeDisabled();
    expect(cscuField().value).toBe('');
    expect(screen.getByText('cSCU amount (auto-fills SCU)')).toBeInTheDocument();
    await user.type(ownerField(), 'red fleet');
    await user.type(scuField(), '2.5');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    expect(errorText()).toBe('⚠ Recycled Material Composite: SCU must be an integer.');
    await user.clear(scuField());
    await user.type(scuField(), '3');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith('inv.merged'));
    expect(service.calls(STOCK)[0].body).toBe(
      '{"catalogItemId":"m-rmc","ownerType":"org","quantity":0,"scu":3,"quality":0}',
    );
  });

  it('keeps converted amounts when the material changes and sends a gem by quantity', async () => {
    const service = fakeService({ [STOCK]: { status: 200, body: { merged: false } } });
    const user = userEvent.setup();
    open();
    await user.type(nameField(), 'Quantanium');
    await user.type(cscuField(), '1');
    expect(scuField().value).toBe('0.01');
    await user.clear(scuField());
    expect(cscuField().value).toBe('');
    await user.type(scuField(), '2');
    await user.clear(nameField());
    await user.type(nameField(), 'hadanite');
    expect(screen.queryByLabelText(/^SCU amount/)).toBeNull();
    await user.type(qualityField(), '10');
    await user.type(ownerField(), CLAN);
    await user.click(screen.getByRole('button', { name: 'Add' }));
    expect(errorText()).toBe('⚠ Fill in the amount fields.');
    await user.type(field(/^Quantity/), '2.9');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(service.sent).toHaveLength(1));
    expect(service.sent[0].body).toBe(
      '{"catalogItemId":"m-hada","ownerType":"org","quantity":2,"quality":10}',
    );
  });
});

describe('StockDialog outcome', () => {
  it.each([
    [{ status: 400, body: { error: 'quality out of range' } }, '⚠ quality out of range'],
    [{ status: 500, body: 'not json' }, '⚠ Bad'],
  ])('shows a refused write (%j) and stays open with its values', async (reply, shown) => {
    fakeService({ [STOCK]: reply });
    const user = userEvent.setup();
    const { onSaved } = open();
    await user.type(nameField(), 'Iron');
    await user.type(ownerField(), CLAN);
    await user.type(qualityField(), '1');
    await user.type(scuField(), '4');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(errorText()).toBe(shown));
    expect(onSaved).not.toHaveBeenCalled();
    expect(nameField().value).toBe('Iron');
    expect(screen.getByRole('button', { name: 'Add' })).toBeEnabled();
  });

  it('says "error" when the service cannot be reached, and is busy meanwhile', async () => {
    let fail: (e: Error) => void = () => {};
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise((_, reject) => (fail = reject))),
    );
    const user = userEvent.setup();
    open();
    await user.type(nameField(), 'Iron');
    await user.type(ownerField(), CLAN);
    await user.type(qualityField(), '1');
    await user.type(scuField(), '4');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    const busy = screen.getByRole('button', { name: '…' });
    expect(busy).toBeDisabled();
    fail(new TypeError('Failed to fetch'));
    await waitFor(() => expect(errorText()).toBe('⚠ error'));
    expect(screen.getByRole('button', { name: 'Add' })).toBeEnabled();
  });
});

describe('remembered location and owner', () => {
  async function addOne(remember: boolean, location: string, owner: string) {
    const user = userEvent.setup();
    const view = open();
    const box = screen.getByRole('checkbox', { name: 'Remember last location and owner' });
    if (box instanceof HTMLInputElement && box.checked !== remember) await user.click(box);
    await user.type(nameField(), 'Iron');
    await user.clear(ownerField());
    await user.type(ownerField(), owner);
    await user.clear(locationField());
    await user.type(locationField(), location);
    await user.type(qualityField(), '1');
    await user.type(scuField(), '4');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(view.onSaved).toHaveBeenCalled());
    view.unmount();
  }

  it('pre-fills the next add when checked and forgets when unchecked', async () => {
    fakeService({ [STOCK]: { status: 200, body: { merged: false } } });
    await addOne(true, '  My Hangar ', ' Ann  ');
    expect(JSON.parse(localStorage.getItem(REMEMBER_KEY) ?? '')).toEqual({
      ubic: 'My Hangar',
      prop: 'Ann',
    });

    const again = open();
    expect(locationField().value).toBe('My Hangar');
    expect(ownerField().value).toBe('Ann');
    expect(screen.getByRole('checkbox')).toBeChecked();
    again.unmount();

    await addOne(false, 'Lorville', CLAN);
    expect(localStorage.getItem(REMEMBER_KEY)).toBeNull();
    open();
    expect(locationField().value).toBe('');
    expect(ownerField().value).toBe('');
    expect(screen.getByRole('checkbox')).not.toBeChecked();
  });

  it.each([
    'not json',
    '"text"',
    '[1]',
    'null',
    '{}',
    '{"ubic":"Area18"}',
    '{"ubic":"Area18","prop":7}',
    '{"ubic":null,"prop":"Ann"}',
  ])('ignores a stored value of %s', (stored) => {
    localStorage.setItem(REMEMBER_KEY, stored);
    open();
    expect(locationField().value).toBe('');
    expect(ownerField().value).toBe('');
    expect(screen.getByRole('checkbox')).not.toBeChecked();
  });
});

describe('StockDialog editing', () => {
  const gemRow: StockRow = stockRow({
    id: 's9',
    item_name: 'Hadanite',
    material_type: 'mineria_gema',
    quality: 640,
    quantity: 0,
    location_name: 'Area18',
    owner_type: 'user',
    owner_name: 'Ann',
  });

  it('starts from the row, refuses an empty quantity, then patches without remembering', async () => {
    const service = fakeService({ 'PATCH /api/v1/orgs/o1/stock/s9': { status: 204 } });
    const user = userEvent.setup();
    const { onSaved } = open({ mode: 'edit', row: gemRow });
    expect(screen.getByText('Edit item')).toBeInTheDocument();
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(nameField().value).toBe('Hadanite');
    expect(qualityField().value).toBe('640');
    expect(field(/^Quantity/).value).toBe('');
    expect(locationField().value).toBe('Area18');
    expect(ownerField().value).toBe('Ann');
    const save = screen.getByRole('button', { name: 'Save' });
    await user.click(save);
    expect(errorText()).toBe('⚠ Fill in the amount fields.');
    await user.type(field(/^Quantity/), '5');
    await user.click(save);
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith('inv.updated'));
    expect(service.sent.map((r) => [r.method, r.path, r.body])).toEqual([
      [
        'PATCH',
        '/api/v1/orgs/o1/stock/s9',
        '{"catalogItemId":"m-hada","ownerType":"user","ownerMembershipId":"ms-ann","quantity":5,"quality":640,"locationName":"Area18"}',
      ],
    ]);
    expect(localStorage.getItem(REMEMBER_KEY)).toBeNull();
  });

  it('cannot save a row whose material left the catalogue until one is picked', async () => {
    fakeService({});
    const user = userEvent.setup();
    open({ mode: 'edit', row: stockRow({ item_name: 'Gone Ore', owner_type: 'org' }) });
    expect(ownerField().value).toBe(CLAN);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(errorText()).toBe('⚠ Pick a material from the list.');
  });

  it('closes through Cancel without sending anything', async () => {
    const service = fakeService({});
    const user = userEvent.setup();
    const { onClose } = open({ mode: 'edit', row: gemRow });
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalled();
    expect(service.sent).toHaveLength(0);
  });
});
