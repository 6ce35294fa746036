import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StockRow } from '../../api';
import { fakeService } from '../../test/fake-service';
import { TransferDialog } from './transfer-dialog';
import { CLAN, LOCATIONS, MEMBERS } from '../../test/stock-records';
import { stockRow } from '../../test/stock-rows';

const PROPOSE = 'POST /api/v1/orgs/o1/transfers';

const scuRow = stockRow({
  catalog_item_id: 'c-q',
  item_name: 'QUANTANIUM',
  quality: 750,
  scu: 12.5,
  location_name: 'Lorville',
  owner_type: 'org',
});
const gemRow = stockRow({
  catalog_item_id: 'c-h',
  item_name: 'hadanite',
  material_type: 'mineria_gema',
  quantity: 4,
  quality: null,
  location_name: null,
  owner_type: 'user',
  owner_membership_id: 'ms-ann',
  owner_name: 'Ann',
});

/** Opens the dialog for Ann (membership ms-ann); null: the user is no member of the clan. */
function open(row: StockRow, ownMembershipId: string | null = 'ms-ann') {
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(
    <TransferDialog
      orgId="o1"
      row={row}
      members={MEMBERS}
      locations={LOCATIONS}
      clanName={CLAN}
      ownMembershipId={ownMembershipId ?? undefined}
      onClose={onClose}
      onSaved={onSaved}
    />,
  );
  return { onSaved, onClose };
}

const amountField = () => screen.getByLabelText(/^Amount to transfer/) as HTMLInputElement;
const errorText = () => screen.queryByRole('alert')?.textContent ?? '';
const submit = () => screen.getByRole('button', { name: 'Transfer' });

afterEach(() => vi.unstubAllGlobals());

describe('TransferDialog', () => {
  it('shows where the goods come from and how much is there', () => {
    fakeService({});
    open(scuRow);
    expect(document.querySelector('.t-origen')?.textContent).toBe(
      [
        'Origin:  Quantanium   (quality 750 · Material)',
        'Available:  12.5 SCU',
        `Current owner:  ${CLAN}`,
        'Current location:  Lorville',
      ].join('\n'),
    );
    expect(amountField()).toHaveFocus();
    expect(screen.getByText('Amount to transfer (SCU, max 12.5)')).toBeInTheDocument();
  });

  it('shows units, quality 0 and dashes for a gem without quality or location', () => {
    fakeService({});
    open(stockRow({ ...gemRow, owner_name: '' }));
    expect(document.querySelector('.t-origen')?.textContent).toBe(
      [
        'Origin:  Hadanite   (quality 0 · Gema)',
        'Available:  4 units',
        'Current owner:  —',
        'Current location:  —',
      ].join('\n'),
    );
  });

  it('checks amount, maximum and owner in order, then proposes without a source row', async () => {
    const service = fakeService({ [PROPOSE]: { status: 204 } });
    const user = userEvent.setup();
    const { onSaved } = open(scuRow);
    await user.click(submit());
    expect(errorText()).toBe('⚠ Enter a valid amount.');
    await user.type(amountField(), '12.51');
    await user.click(submit());
    expect(errorText()).toBe("⚠ You can't transfer more than 12.5 SCU.");
    await user.clear(amountField());
    await user.type(amountField(), '12.5000000001');
    await user.click(submit());
    expect(errorText()).toBe('⚠ Pick an owner from the list.');
    await user.type(screen.getByLabelText('New owner'), 'bo@x.test');
    await user.type(screen.getByLabelText('New location'), ' Area18 ');
    expect(service.sent).toHaveLength(0);
    await user.click(submit());
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith('inv.transferProposed'));
    expect(service.calls(PROPOSE).map((r) => r.body)).toEqual([
      '{"catalogItemId":"c-q","fromOwnerType":"org","toOwnerType":"user","toOwnerMembershipId":"ms-bo","scu":12.5000000001,"quality":750,"toLocationName":"Area18"}',
    ]);
  });

  it('wants whole gem units and sends them as quantity', async () => {
    const service = fakeService({ [PROPOSE]: { status: 204 } });
    const user = userEvent.setup();
    open(gemRow);
    await user.type(amountField(), '2.5');
    await user.click(submit());
    expect(errorText()).toBe('⚠ Gem amounts must be integers.');
    await user.clear(amountField());
    await user.type(amountField(), '3');
    await user.type(screen.getByLabelText('New owner'), 'Ann');
    await user.click(submit());
    await waitFor(() => expect(service.sent).toHaveLength(1));
    expect(service.sent[0].body).toBe(
      '{"catalogItemId":"c-h","fromOwnerType":"user","toOwnerType":"user","toOwnerMembershipId":"ms-ann","quantity":3}',
    );
  });

  it.each([
    ['by a manager', 'ms-bo'],
    ['by a platform administrator without membership', null],
  ])(
    "says at once that another member's entry cannot be offered %s, and sends nothing",
    async (_, ownId) => {
      const service = fakeService({ [PROPOSE]: { status: 204 } });
      const user = userEvent.setup();
      const { onSaved } = open(gemRow, ownId);
      expect(errorText()).toBe(
        'Only the owner (or management) can propose transfers of that entry.',
      );
      expect(submit()).toBeDisabled();
      await user.type(amountField(), '3');
      await user.type(screen.getByLabelText('New owner'), `${CLAN}{Enter}`);
      expect(service.sent).toHaveLength(0);
      expect(onSaved).not.toHaveBeenCalled();
      expect(errorText()).toBe(
        'Only the owner (or management) can propose transfers of that entry.',
      );
    },
  );

  it('shows a refused proposal and lets the user try again', async () => {
    fakeService({ [PROPOSE]: { status: 409, body: { error: 'insufficient_stock' } } });
    const user = userEvent.setup();
    const { onSaved } = open(scuRow);
    await user.type(amountField(), '1');
    await user.type(screen.getByLabelText('New owner'), CLAN);
    await user.click(submit());
    await waitFor(() => expect(errorText()).toBe('⚠ insufficient_stock'));
    expect(onSaved).not.toHaveBeenCalled();
    expect(submit()).toBeEnabled();
    expect(amountField().value).toBe('1');
  });
});
