import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../../i18n/setup';
import { JOB_STATUS_COLOURS, TRANSFER_STATUS_COLOURS } from './status-badge';
import { StatusBadge } from './status-badge-view';

afterEach(() => setLanguage('en'));

const badge = (section: 'crafting' | 'transfers', status: string) => {
  const colours = section === 'crafting' ? JOB_STATUS_COLOURS : TRANSFER_STATUS_COLOURS;
  const { container, unmount } = render(
    <StatusBadge section={section} colours={colours} status={status} />,
  );
  const span = container.querySelector('span')!;
  const look = [span.className, span.textContent];
  unmount();
  return look;
};

describe('status badges', () => {
  it.each([
    ['crafting', 'queued', 'badge amber', 'Queued', 'En cola'],
    ['crafting', 'in_progress', 'badge', 'In progress', 'En curso'],
    ['crafting', 'completed', 'badge green', 'Completed', 'Completado'],
    ['crafting', 'cancelled', 'badge mute', 'Cancelled', 'Cancelado'],
    ['crafting', 'paused', 'badge', 'crafting.st.paused', 'crafting.st.paused'],
    ['crafting', 'proposed', 'badge', 'crafting.st.proposed', 'crafting.st.proposed'],
    ['transfers', 'proposed', 'badge amber', 'Proposed', 'Propuesta'],
    ['transfers', 'accepted', 'badge green', 'Accepted', 'Aceptada'],
    ['transfers', 'rejected', 'badge mute', 'Rejected', 'Rechazada'],
    ['transfers', 'cancelled', 'badge mute', 'Cancelled', 'Cancelada'],
    ['transfers', 'queued', 'badge', 'transfers.st.queued', 'transfers.st.queued'],
    ['transfers', 'toString', 'badge', 'transfers.st.toString', 'transfers.st.toString'],
  ] as const)('%s %s: %s, %s / %s', (section, status, className, english, spanish) => {
    expect(badge(section, status)).toEqual([className, english]);
    setLanguage('es');
    expect(badge(section, status)).toEqual([className, spanish]);
  });
});
