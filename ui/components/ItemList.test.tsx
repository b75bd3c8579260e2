import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VaultItem } from '../stores/types';
import { useVaultStore } from '../stores/vaultStore';
import { rowSlicing } from '../hooks/useRowSlices';
import { ItemList, entranceDelay } from './ItemList';
import { formatItemDate } from '../lib/formatting';
import { answer, item, resetStores, sentArgs, stats, toasts } from '../test/testSupport';

vi.mock('../src/ipc/bridge');

beforeEach(() => resetStores());

// The list as the dashboard shows it: following the store.
function StoreList() {
  return <ItemList items={useVaultStore((s) => s.items)} />;
}

const quoted = item('q1', 'Note', 'The "best" plan');

async function askToDelete(title: string) {
  const row = screen.getByText(title).closest('[data-testid="item-row"]') as HTMLElement;
  await userEvent.click(within(row).getByRole('button', { name: 'Delete' }));
  return screen.getByRole('dialog', { name: 'Delete Item' });
}

describe('ItemList', () => {
  it('shows the empty panel when there is nothing to list', () => {
    render(<ItemList items={[]} />);
    expect(screen.getByText('No items found')).toBeInTheDocument();
    expect(screen.getByText('Start by creating your first secure note or password')).toBeInTheDocument();
  });

  it('selects an item by a row click and by its open button, but not by delete', async () => {
    render(<ItemList items={[item('a', 'Password', 'Mail')]} />);
    await userEvent.click(screen.getByText('Mail'));
    expect(useVaultStore.getState().selectedItem?.id).toBe('a');
    useVaultStore.setState({ selectedItem: null });
    await userEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(useVaultStore.getState().selectedItem?.id).toBe('a');
    useVaultStore.setState({ selectedItem: null });
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(useVaultStore.getState().selectedItem).toBeNull();
  });

  it('deletes after confirmation, quoting the title as it stands, and empties with the last row', async () => {
    answer({ delete_item: null, get_all_items: [], get_vault_stats: stats(0, 0, 0) });
    useVaultStore.setState({ items: [quoted] });
    render(<StoreList />);
    const dialog = await askToDelete('The "best" plan');
    expect(dialog).toHaveTextContent(
      'Are you sure you want to permanently delete "The "best" plan"? This action cannot be undone.',
    );
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(sentArgs('delete_item')).toEqual([{ id: 'q1' }]);
    expect(toasts()).toEqual([
      {
        type: 'success',
        title: 'Item deleted',
        message: '"The "best" plan" has been permanently deleted',
        duration: 5000,
      },
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('No items found')).toBeInTheDocument();
  });

  it('keeps the confirmation open when the deletion fails', async () => {
    answer({ delete_item: new Error('Database not initialized') });
    render(<ItemList items={[quoted]} />);
    const dialog = await askToDelete('The "best" plan');
    await act(() => userEvent.click(within(dialog).getByRole('button', { name: 'Delete' })));
    expect(toasts()).toEqual([
      {
        type: 'error',
        title: 'Delete failed',
        message: 'Failed to delete the item. Please try again.',
        duration: 5000,
      },
    ]);
    expect(screen.getByRole('dialog', { name: 'Delete Item' })).toBeInTheDocument();
  });

  it.each(['Cancel', 'Close'])('%s closes the confirmation without deleting', async (button) => {
    render(<ItemList items={[quoted]} />);
    const dialog = await askToDelete('The "best" plan');
    await userEvent.click(within(dialog).getByRole('button', { name: button }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sentArgs('delete_item')).toEqual([]);
  });
});

// A search or reload answers with fresh objects for the same items; the
// rows skip re-rendering only when nothing they show has changed.
describe('ItemList after a reload', () => {
  const before = item('a', 'Note', 'Plan', '2026-01-01T00:00:00Z');
  it.each([
    ['title', { title: 'New plan' }, 'New plan'],
    ['type', { item_type: 'Password' }, 'Password'],
    ['nothing', {}, 'Plan'],
  ])('a fresh object with a changed %s shows what it carries', (_, change, text) => {
    const { rerender } = render(<ItemList items={[before]} />);
    rerender(<ItemList items={[{ ...before, ...change } as VaultItem]} />);
    expect(screen.getByTestId('item-row')).toHaveTextContent(text);
  });

  it('shows a changed date and selects the fresh item', async () => {
    const { rerender } = render(<ItemList items={[before]} />);
    const date = screen.getByTestId('item-row').textContent;
    const fresh = { ...before, updated_at: '2025-06-01T00:00:00Z' };
    rerender(<ItemList items={[fresh]} />);
    expect(screen.getByTestId('item-row').textContent).not.toBe(date);
    await userEvent.click(screen.getByText('Plan'));
    expect(useVaultStore.getState().selectedItem).toBe(fresh);
  });

  // Local times: an item updated at 12:01 on 10 March, the list shown again
  // (a reload bringing the same item) once its age has crossed a bound.
  // The last pair lies within one minute of the clock.
  const updated = new Date(2026, 2, 10, 12, 1, 0);
  const at = (hours: number, seconds = 0) => new Date(updated.getTime() + hours * 3_600_000 + seconds * 1000);
  it.each([
    ['a day old', at(11), at(24, 30)],
    ['a week old', at(100), at(168, 30)],
    ['a day old within the same minute', at(23, 59 * 60 + 40), at(24, 10)],
  ])('a reload shows the date of an item now %s in the form that fits now', (_, first, later) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const dated = item('a', 'Note', 'Plan', updated.toISOString());
      vi.setSystemTime(first);
      const { rerender } = render(<ItemList items={[dated]} />);
      const shown = () => within(screen.getByTestId('item-row')).getByText(/\d/).textContent;
      expect(shown()).toBe(formatItemDate(dated.updated_at, first.getTime()));
      vi.setSystemTime(later);
      rerender(<ItemList items={[{ ...dated }]} />);
      expect(shown()).toBe(formatItemDate(dated.updated_at, later.getTime()));
      expect(shown()).not.toBe(formatItemDate(dated.updated_at, first.getTime()));
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the order it is given, past the animated first rows too', () => {
    const many = Array.from({ length: 14 }, (_, i) => item(`i${i}`, 'Note', `Row ${i}`));
    const { rerender } = render(<ItemList items={many} />);
    const reversed = [...many].reverse();
    rerender(<ItemList items={reversed} />);
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(
      reversed.map((i) => i.title),
    );
  });
});

describe('entranceDelay', () => {
  it.each([
    [0, 0],
    [1, 0.1],
    [9, 0.9],
    [10, 1],
    [999, 1],
  ])('row %i enters after %s s', (index, delay) => {
    expect(entranceDelay(index)).toBeCloseTo(delay);
  });
});

// An animated element stays in memory in the engine for good (its finished
// animation keeps a handler that holds it); a list gone from the page must
// leave it nothing else to keep, or a sign-out keeps every row.
describe('a list gone from the page', () => {
  const productSizes = { ...rowSlicing };
  afterEach(() => Object.assign(rowSlicing, productSizes));

  it.each([
    ['a long list', { wholeList: 5, blockRows: 4 }],
    ['a short list', {}],
  ])('%s lets go of its rows', (_, sizes) => {
    Object.assign(rowSlicing, sizes);
    const many = Array.from({ length: 12 }, (_, i) => item(`i${i}`, 'Note', `Row ${i}`));
    const { unmount } = render(<ItemList items={many} />);
    const rows = screen.getAllByTestId('item-row');
    expect(rows).toHaveLength(12);
    const list = screen.getByTestId('item-list');
    unmount();
    expect(list.isConnected).toBe(false);
    expect(rows.filter((row) => row.parentElement !== null)).toEqual([]);
  });
});
