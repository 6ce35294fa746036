import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { UpdateBanner, updateBannerText } from './update-banner';
import type { UpdateState } from './update-flow';

describe('UpdateBanner', () => {
  it.each<[UpdateState, string | null]>([
    [{ status: 'idle', version: null }, null],
    [{ status: 'checking', version: null }, null],
    [{ status: 'downloading', version: '0.6.1' }, 'Updating to v0.6.1…'],
    [{ status: 'downloading', version: '1.0.0-rc.1' }, 'Updating to v1.0.0-rc.1…'],
    [{ status: 'done', version: '0.6.1' }, 'Restarting…'],
  ])('in %o shows %s', (state, text) => {
    expect(updateBannerText(state)).toBe(text);
    const { container } = render(<UpdateBanner state={state} />);
    if (text === null) {
      expect(container).toBeEmptyDOMElement();
    } else {
      expect(screen.getByRole('status')).toHaveTextContent(text);
      expect(screen.getByRole('status')).toHaveClass('update-banner');
    }
  });
});
