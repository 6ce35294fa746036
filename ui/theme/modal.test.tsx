import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, test, vi } from 'vitest';
import { Modal } from './modal';

function renderModal(maxWidth?: number) {
  const onClose = vi.fn();
  const view = render(
    <Modal title="Confirm delete" onClose={onClose} maxWidth={maxWidth}>
      <label>
        Amount
        <input />
      </label>
    </Modal>,
  );
  const overlay = document.querySelector('.modal-ov') as HTMLElement;
  return { onClose, overlay, ...view };
}

describe('Modal', () => {
  test('a titled dialog with a close button, 460 px wide unless told otherwise', () => {
    renderModal();
    const dialog = screen.getByRole('dialog', { name: 'Confirm delete' });
    expect(dialog).toHaveClass('modal-box');
    expect(dialog).toHaveStyle({ maxWidth: '460px' });
    expect(screen.getByRole('button', { name: 'close' })).toHaveTextContent('✕');
    expect(dialog.querySelector('.modal-b')).toContainElement(screen.getByRole('textbox'));
  });

  test('takes the given width', () => {
    renderModal(640);
    expect(screen.getByRole('dialog')).toHaveStyle({ maxWidth: '640px' });
  });

  test.each([
    [
      'the close button',
      async () => userEvent.click(screen.getByRole('button', { name: 'close' })),
    ],
    ['a press on the overlay', async (overlay: HTMLElement) => userEvent.click(overlay)],
    [
      'Escape with the focus in a field',
      async () => {
        await userEvent.click(screen.getByRole('textbox'));
        await userEvent.keyboard('{Escape}');
      },
    ],
    [
      'Escape with the focus elsewhere',
      async () => fireEvent.keyDown(document.body, { key: 'Escape' }),
    ],
  ])('asks to close on %s', async (_case, act) => {
    const { onClose, overlay } = renderModal();
    await act(overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test('a press that starts inside the box never closes it, wherever it ends', async () => {
    const { onClose, overlay } = renderModal();
    const box = screen.getByRole('dialog');
    await userEvent.pointer([
      { keys: '[MouseLeft>]', target: box },
      { target: overlay },
      { keys: '[/MouseLeft]', target: overlay },
    ]);
    await userEvent.click(screen.getByRole('textbox'));
    await userEvent.keyboard('x');
    expect(onClose).not.toHaveBeenCalled();
  });

  test('stays until its owner removes it, and stops listening once removed', async () => {
    const { onClose, unmount } = renderModal();
    await userEvent.click(screen.getByRole('button', { name: 'close' }));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    unmount();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test('moves the focus into the dialog and wraps Tab at its ends', () => {
    render(
      <>
        <button type="button">behind</button>
        <Modal title="Edit" onClose={() => {}}>
          <input aria-label="amount" />
          <button type="button">save</button>
        </Modal>
      </>,
    );
    const dialog = screen.getByRole('dialog');
    const close = screen.getByRole('button', { name: 'close' });
    const save = screen.getByRole('button', { name: 'save' });
    expect(dialog).toHaveFocus();

    save.focus();
    fireEvent.keyDown(save, { key: 'Tab' });
    expect(close).toHaveFocus();

    fireEvent.keyDown(close, { key: 'Tab', shiftKey: true });
    expect(save).toHaveFocus();

    // In between, Tab is left to the browser.
    const amount = screen.getByRole('textbox');
    amount.focus();
    expect(fireEvent.keyDown(amount, { key: 'Tab' })).toBe(true);
    expect(amount).toHaveFocus();
  });

  test('leaves the focus in a field that took it on opening', () => {
    render(
      <Modal title="Join" onClose={() => {}}>
        <input aria-label="code" autoFocus />
      </Modal>,
    );
    expect(screen.getByRole('textbox', { name: 'code' })).toHaveFocus();
  });

  test('gives the focus back to what opened it when it goes, also after a field took it', async () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Add
          </button>
          {open && (
            <Modal title="Add item" onClose={() => setOpen(false)}>
              <input aria-label="name" autoFocus />
            </Modal>
          )}
        </>
      );
    }
    const user = userEvent.setup();
    render(<Opener />);
    await user.tab();
    await user.keyboard('{Enter}');
    expect(screen.getByRole('textbox', { name: 'name' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'Add' })).toHaveFocus();
  });
});
