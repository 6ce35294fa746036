import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SearchPicker } from './search-picker';
import { useSearchPicker } from './use-search-picker';

interface Thing {
  id: string;
  name: string;
}

/** A search whose answers the test releases one by one, in any order. */
function controlledSearch() {
  const pending: { text: string; answer: (found: Thing[]) => void; fail: () => void }[] = [];
  const search = vi.fn(
    (text: string) =>
      new Promise<Thing[]>((resolve, reject) => {
        pending.push({ text, answer: resolve, fail: () => reject(new Error('offline')) });
      }),
  );
  const request = (text: string) => {
    const found = pending.find((p) => p.text === text);
    if (!found) throw new Error(`no search for ${text}`);
    return found;
  };
  return { search, request };
}

function Harness({ search }: { search: (text: string) => Promise<Thing[]> }) {
  const picker = useSearchPicker(search);
  return (
    <SearchPicker<Thing>
      picker={picker}
      label="Recipe"
      placeholder="Search recipe…"
      itemKey={(r) => r.id}
      itemName={(r) => r.name}
      resultTag={(r) => `tag ${r.id}`}
      pickedTag={(r) => `picked ${r.id}`}
    />
  );
}

const field = () => screen.getByRole('textbox', { name: 'Recipe' });
const shown = () =>
  Array.from(document.querySelectorAll('.cat-result > span:first-child'), (s) => s.textContent);
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const things = (...names: string[]) => names.map((name, i) => ({ id: `${name}-${i}`, name }));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('search timer', () => {
  it('sends one request for a burst of typing, 250 ms after the last keystroke', async () => {
    const { search } = controlledSearch();
    render(<Harness search={search} />);
    expect(field()).toHaveFocus();
    for (const text of ['t', 'ti', 'tit', 'tita']) {
      type(text);
      await wait(200);
    }
    expect(search).not.toHaveBeenCalled();
    await wait(49);
    expect(search).not.toHaveBeenCalled();
    await wait(1);
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith('tita');
  });

  it.each(['a', ' a ', '   ', 'é', ' 🚀 '])(
    'sends nothing for %j and empties the results',
    async (text) => {
      const { search, request } = controlledSearch();
      render(<Harness search={search} />);
      type('cop');
      await wait(250);
      await act(async () => request('cop').answer(things('Copper', 'Copper Ore')));
      expect(shown()).toEqual(['Copper', 'Copper Ore']);
      type(text);
      await wait(250);
      expect(search).toHaveBeenCalledTimes(1);
      expect(shown()).toEqual([]);
    },
  );

  it('sends the trimmed text', async () => {
    const { search } = controlledSearch();
    render(<Harness search={search} />);
    type('  ti  ');
    await wait(250);
    expect(search).toHaveBeenCalledWith('ti');
  });

  it('a failed search empties the list without a message', async () => {
    const { search, request } = controlledSearch();
    render(<Harness search={search} />);
    type('cop');
    await wait(250);
    await act(async () => request('cop').answer(things('Copper')));
    type('copp');
    await wait(250);
    await act(async () => request('copp').fail());
    expect(shown()).toEqual([]);
    expect(document.querySelector('.form-err')).toBeNull();
  });
});

describe('superseded answers', () => {
  it('drops a late answer to an older text', async () => {
    const { search, request } = controlledSearch();
    render(<Harness search={search} />);
    type('co');
    await wait(250);
    type('cop');
    await wait(250);
    await act(async () => request('cop').answer(things('Copper')));
    await act(async () => request('co').answer(things('Cobalt', 'Copper', 'Corundum')));
    expect(shown()).toEqual(['Copper']);
  });

  it('judges an answer by the text in the field when it arrives', async () => {
    const { search, request } = controlledSearch();
    render(<Harness search={search} />);
    type('co');
    await wait(250);
    type('x');
    await act(async () => request('co').answer(things('Cobalt')));
    expect(shown()).toEqual([]);

    type('ti');
    await wait(250);
    type('tin');
    type('ti');
    // Back to the text it was sent for, before the next search left.
    await act(async () => request('ti').answer(things('Tin')));
    expect(shown()).toEqual(['Tin']);
  });
});

describe('picking', () => {
  async function withResults() {
    const { search, request } = controlledSearch();
    render(<Harness search={search} />);
    type('ti');
    await wait(250);
    await act(async () => request('ti').answer(things('Titanium', 'Tin')));
    return { search, request };
  }

  it('shows the picked item with its tag, and Change returns to the search as it was', async () => {
    const { search, request } = await withResults();
    expect(document.querySelector('.cat-results')).toHaveTextContent('Titanium tag Titanium-0');
    fireEvent.click(screen.getByRole('button', { name: /^Tin/ }));
    expect(screen.queryByRole('textbox')).toBeNull();
    const picked = document.querySelector('.picked')!;
    expect(picked.querySelector('strong')).toHaveTextContent('Tin');
    expect(picked.querySelector('.tag')).toHaveTextContent('picked Tin-1');
    expect(screen.getByRole('button', { name: 'Change' })).toHaveFocus();

    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(field()).toHaveValue('ti');
    expect(field()).toHaveFocus();
    expect(shown()).toEqual(['Titanium', 'Tin']);
    await wait(250);
    expect(search).toHaveBeenCalledTimes(2);
    await act(async () => request('ti').answer(things('Titanium')));
    // The first answer for "ti" was already used; the refreshed one replaces it.
    expect(shown()).toEqual(['Titanium', 'Tin']);
  });

  it('picking stops a running timer', async () => {
    const { search } = await withResults();
    type('tit');
    fireEvent.click(screen.getByRole('button', { name: /^Titanium/ }));
    await wait(1000);
    expect(search).toHaveBeenCalledTimes(1);
  });

  it('the arrow keys lead from the field through the results and back', async () => {
    await withResults();
    const [titanium, tin] = screen.getAllByRole('button');
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(titanium).toHaveFocus();
    fireEvent.keyDown(titanium, { key: 'ArrowDown' });
    expect(tin).toHaveFocus();
    fireEvent.keyDown(tin, { key: 'ArrowDown' });
    expect(tin).toHaveFocus();
    fireEvent.keyDown(tin, { key: 'Home' });
    expect(titanium).toHaveFocus();
    fireEvent.keyDown(titanium, { key: 'End' });
    expect(tin).toHaveFocus();
    fireEvent.keyDown(tin, { key: 'ArrowUp' });
    fireEvent.keyDown(titanium, { key: 'ArrowUp' });
    expect(field()).toHaveFocus();
  });
});
