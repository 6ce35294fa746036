import { fireEvent, render, screen } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { useClickOutside } from './use-click-outside';

function Menu({ onOutside }: { onOutside: () => void }) {
  const ref = useClickOutside<HTMLDivElement>(onOutside);
  return (
    <div ref={ref}>
      <button type="button">inside</button>
    </div>
  );
}

test('only a press outside the element calls the handler, and only while shown', () => {
  const onOutside = vi.fn();
  const { unmount } = render(
    <>
      <Menu onOutside={onOutside} />
      <button type="button">outside</button>
    </>,
  );
  fireEvent.mouseDown(screen.getByRole('button', { name: 'inside' }));
  expect(onOutside).not.toHaveBeenCalled();

  fireEvent.mouseDown(screen.getByRole('button', { name: 'outside' }));
  fireEvent.mouseDown(document.body);
  expect(onOutside).toHaveBeenCalledTimes(2);

  unmount();
  fireEvent.mouseDown(document.body);
  expect(onOutside).toHaveBeenCalledTimes(2);
});
