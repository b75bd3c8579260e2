import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ItemList } from '../components/ItemList';
import type { VaultItem } from '../stores/types';
import { item, resetStores } from '../test/testSupport';
import { rowBlocks, rowSlicing, rowsWithin, sliceRows } from './useRowSlices';

vi.mock('../src/ipc/bridge');

const notes = (prefix: string, count: number) =>
  Array.from({ length: count }, (_, i) => item(`${prefix}${i}`, 'Note', `${prefix} ${String(i).padStart(4, '0')}`));
const shownIds = () =>
  Array.from(document.querySelectorAll<HTMLElement>('[data-testid="item-row"]'), (row) => row.dataset.itemId);
const ids = (items: VaultItem[]) => items.map((it) => it.id);

// Runs animation frames until the list stops growing, checking after each
// that the page holds rows of `expected` only, in its order.
function settle(expected: VaultItem[]) {
  const all = ids(expected);
  for (let frame = 0; frame < 100; frame++) {
    const shown = shownIds();
    expect(shown).toEqual(all.filter((id) => shown.includes(id)));
    if (shown.length === all.length) return frame;
    act(() => vi.advanceTimersToNextFrame());
  }
  throw new Error('the list never settled');
}

// The product's sizes need lists of thousands of rows, which jsdom takes
// seconds to build; the same slicing shows as well at a tenth of the sizes.
// The fake frames come 16 ms apart, which a budget of 16 ms keeps the slices
// at their first size.
const productSizes = { ...rowSlicing };
const small = { wholeList: 40, firstRows: 6, rowsPerFrame: 10, frameBudget: 16, blockRows: 15 };
const { wholeList: WHOLE_LIST, firstRows: FIRST_ROWS, rowsPerFrame: ROWS_PER_FRAME } = small;
const LONG = 100;

beforeEach(() => {
  Object.assign(rowSlicing, small);
  resetStores();
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
});
afterEach(() => {
  vi.useRealTimers();
  Object.assign(rowSlicing, productSizes);
});

describe('rowsWithin', () => {
  const long = notes('a', WHOLE_LIST + 6);
  const short = long.slice(0, WHOLE_LIST);
  it.each([
    ['nothing shown yet', long, [], 2, 2],
    ['the first rows shown', long, ['a0', 'a1', 'a2', 'a3', 'a4', 'a5'], 2, 8],
    ['rows shown ahead of new ones', long, ['a0', 'a1', 'a2'], 2, 5],
    ['new rows between shown ones', long, ['a0', 'a2', 'a4'], 1, 3],
    ['a short list', short, [], 2, WHOLE_LIST],
  ])('%s', (_, list, rendered, budget, count) => {
    expect(rowsWithin(list, new Set(rendered), budget)).toBe(count);
  });
});

describe('sliceRows', () => {
  it.each([
    ['the first slice', undefined, 0, 10],
    ['after a frame within the budget', { at: 100, rows: 10 }, 108, 20],
    ['after a frame as long as the budget', { at: 100, rows: 30 }, 116, 30],
    ['after a frame of three budgets', { at: 100, rows: 60 }, 148, 20],
    ['after a frame far past the budget', { at: 100, rows: 20 }, 1100, 10],
    ['in the same frame', { at: 100, rows: 40 }, 100, 80],
  ])('%s', (_, last, now, rows) => {
    expect(sliceRows(last, now)).toBe(rows);
  });
});

describe('rowBlocks', () => {
  const list = notes('a', 10);
  const blockIds = (rows: VaultItem[], placed: Map<string, number>) =>
    rowBlocks(rows, placed, 4).map((block) => [block.key, block.start, ids(block.rows)]);

  it('splits a list first seen by its places, and keeps each row in its block when the list narrows and widens', () => {
    const placed = new Map<string, number>();
    expect(blockIds(list, placed)).toEqual([
      [0, 0, ['a0', 'a1', 'a2', 'a3']],
      [1, 4, ['a4', 'a5', 'a6', 'a7']],
      [2, 8, ['a8', 'a9']],
    ]);
    const narrowed = list.filter((_, i) => i % 3 === 0);
    expect(blockIds(narrowed, placed)).toEqual([
      [0, 0, ['a0', 'a3']],
      [1, 2, ['a6']],
      [2, 3, ['a9']],
    ]);
    const added = [item('new', 'Note', 'new'), ...list];
    expect(blockIds(added, placed)).toEqual([
      [0, 0, ['new', 'a0', 'a1', 'a2', 'a3']],
      [1, 5, ['a4', 'a5', 'a6', 'a7']],
      [2, 9, ['a8', 'a9']],
    ]);
  });

  it('keeps the blocks in order when rows change places', () => {
    const placed = new Map<string, number>();
    blockIds(list, placed);
    const moved = [list[9], ...list.slice(0, 9)];
    const blocks = rowBlocks(moved, placed, 4);
    expect(blocks.flatMap((block) => ids(block.rows))).toEqual(ids(moved));
    const keys = blocks.map((block) => block.key);
    expect(keys).toEqual([...keys].sort((a, b) => a - b));
    expect(new Set(keys).size).toBe(keys.length);
  });
});

describe('the list in slices', () => {
  it('shows a long list first by its first screen, then settles to every row in order', () => {
    const items = notes('a', LONG);
    render(<ItemList items={items} />);
    expect(shownIds()).toEqual(ids(items).slice(0, FIRST_ROWS));
    expect(settle(items)).toBe(Math.ceil((LONG - FIRST_ROWS) / ROWS_PER_FRAME));
  });

  it('takes larger slices while the frames come quicker than the budget', () => {
    rowSlicing.frameBudget = 64;
    const items = notes('a', LONG);
    render(<ItemList items={items} />);
    // 6 at once, then 10, 20, 40 and the last 24.
    expect(settle(items)).toBe(4);
  });

  it('drops the slices of an older list once a newer one arrives', () => {
    const older = notes('a', LONG);
    const newer = notes('b', WHOLE_LIST * 2);
    const { rerender } = render(<ItemList items={older} />);
    act(() => vi.advanceTimersToNextFrame());
    rerender(<ItemList items={newer} />);
    expect(shownIds()).toEqual(ids(newer).slice(0, FIRST_ROWS));
    settle(newer);
    // No frame still due for the older list brings its rows back.
    act(() => vi.advanceTimersByTime(1000));
    expect(shownIds()).toEqual(ids(newer));
  });

  it.each([
    ['narrowed to rows on show', (all: VaultItem[]) => all.filter((it) => it.title.includes('5'))],
    ['one row deleted', (all: VaultItem[]) => all.filter((_, i) => i !== LONG / 2)],
    ['one row added on top', (all: VaultItem[]) => [item('new', 'Password', 'Fresh'), ...all]],
  ])('shows a list %s whole at once', (_, change) => {
    const all = notes('a', LONG);
    const { rerender } = render(<ItemList items={all} />);
    settle(all);
    const changed = change(all);
    rerender(<ItemList items={changed} />);
    expect(shownIds()).toEqual(ids(changed));
  });

  it('keeps the rows a search leaves, and brings them back, without building them anew', () => {
    const all = notes('a', LONG);
    const { rerender } = render(<ItemList items={all} />);
    settle(all);
    const kept = ['a5', 'a50', 'a95'];
    const rows = () => kept.map((id) => document.querySelector(`[data-item-id="${id}"]`));
    const before = rows();
    const same = () => rows().forEach((row, i) => expect(row, kept[i]).toBe(before[i]));
    rerender(<ItemList items={all.filter((it) => it.title.includes('5'))} />);
    same();
    rerender(<ItemList items={all} />);
    settle(all);
    same();
  });

  it('brings a cleared search back a slice at a time, then whole', () => {
    const all = notes('a', LONG);
    const narrowed = all.filter((it) => it.title.includes('5'));
    const { rerender } = render(<ItemList items={narrowed} />);
    settle(narrowed);
    rerender(<ItemList items={all} />);
    expect(shownIds().length).toBeLessThan(all.length);
    settle(all);
  });
});
