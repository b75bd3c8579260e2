import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { answer, item, resetStores, sentArgs, sentCommands, stats } from '../test/testSupport';
import { useVaultStore } from '../stores/vaultStore';
import { Dashboard, filterItems, type DashboardTab } from './Dashboard';

vi.mock('../src/ipc/bridge');

beforeAll(() => {
  // jsdom draws nothing: a context whose every method is a no-op lets the
  // charts lay themselves out without a canvas.
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement) {
    const result = { width: 0, addColorStop: () => undefined };
    return new Proxy({ canvas: this } as Record<string | symbol, unknown>, {
      get: (target, prop) => (prop in target ? target[prop] : () => result),
      set: (target, prop, value) => ((target[prop] = value), true),
    });
  } as never;
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as never;
});

// The first render in a fresh worker compiles React's development build
// and the motion library along this screen's paths: a one-time cost of
// seconds on a busy machine, paid here rather than by whichever test runs
// first under its own limit.
beforeAll(() => render(<Dashboard onNavigateToSettings={() => undefined} />).unmount());

beforeEach(() => resetStores());

const mixed = [
  item('n1', 'Note', 'Groceries'),
  item('p1', 'Password', 'Mail'),
  item('d1', 'Document', 'Passport scan'),
  item('n2', 'Note', 'Diary'),
  item('x1', 'Secret', 'Odd one'),
];

describe('filterItems', () => {
  it.each<[DashboardTab, string[]]>([
    ['all', ['n1', 'p1', 'd1', 'n2', 'x1']],
    ['notes', ['n1', 'n2']],
    ['passwords', ['p1']],
    ['documents', ['d1']],
  ])('tab %s keeps %j in list order', (tab, ids) => {
    expect(filterItems(mixed, tab).map((i) => i.id)).toEqual(ids);
  });

  it('compares the type case-insensitively, so "NOTE" is a note', () => {
    expect(filterItems([item('a', 'NOTE')], 'notes')).toHaveLength(1);
  });
});

async function mountDashboard(replies: Record<string, unknown>) {
  answer(replies);
  useVaultStore.setState({ isAuthenticated: true, isFirstTime: false });
  const onSettings = vi.fn();
  render(<Dashboard onNavigateToSettings={onSettings} />);
  await act(async () => undefined);
  return onSettings;
}

const badges = () =>
  screen
    .getAllByRole('tab')
    .map((tab) => [tab.getAttribute('data-tab'), within(tab).getByTestId('tab-count').textContent]);
const cardValues = () => screen.getAllByTestId('stat-card').map((c) => c.querySelector('.text-3xl')!.textContent);

describe('Dashboard', () => {
  // What the engine keeps of it for its animations must not hold the rest.
  it('is taken apart once gone from the page, its rows out of the list', async () => {
    answer({ get_all_items: mixed, get_vault_stats: stats(2, 1, 1, 0) });
    useVaultStore.setState({ isAuthenticated: true, isFirstTime: false });
    const { unmount } = render(<Dashboard onNavigateToSettings={() => undefined} />);
    await act(async () => undefined);
    const kept = [screen.getByPlaceholderText('Search items...'), ...screen.getAllByTestId('item-row')];
    unmount();
    expect(kept.filter((element) => element.parentElement !== null)).toEqual([]);
  });

  it('loads the full list and the statistics at mount and shows them', async () => {
    await mountDashboard({
      get_all_items: mixed,
      get_vault_stats: { ...stats(2, 1, 1, 1_048_576), total_items: 1234 },
    });
    expect(sentCommands()).toEqual(['get_all_items', 'get_vault_stats']);
    expect(cardValues()).toEqual(['1,234', '2', '1', '1']);
    expect(screen.getByTestId('storage-used')).toHaveTextContent('1.00 MB');
    expect(badges()).toEqual([
      ['all', '5'],
      ['notes', '2'],
      ['passwords', '1'],
      ['documents', '1'],
    ]);
    expect(screen.getAllByTestId('item-row')).toHaveLength(5);
  });

  describe('claims nothing of the vault before its list and statistics arrive', () => {
    const claims = ['No items found', 'Start by creating your first secure note or password', 'Never', '0 MB'];
    const shownClaims = () => claims.filter((text) => screen.queryByText(text) !== null);
    const numbers = () => [
      ...cardValues(),
      ...screen.queryAllByTestId('tab-count').map((badge) => badge.textContent),
      screen.getByTestId('last-accessed').textContent,
      screen.getByTestId('storage-used').textContent,
    ];
    const noNumbers = () => expect(numbers().join('').trim()).toBe('');

    it("while an empty vault's first list and statistics are on their way, then shows them", async () => {
      let list: (items: unknown) => void = () => undefined;
      let counts: (stats: unknown) => void = () => undefined;
      await mountDashboard({
        get_all_items: () => new Promise((r) => (list = r)),
        get_vault_stats: () => new Promise((r) => (counts = r)),
      });
      expect(screen.getAllByTestId('stat-card')).toHaveLength(4);
      expect(shownClaims()).toEqual([]);
      noNumbers();
      await act(async () => list([]));
      expect(shownClaims()).toEqual(claims.slice(0, 2));
      expect(cardValues().join('').trim()).toBe('');
      expect(screen.getAllByTestId('tab-count').map((badge) => badge.textContent)).toEqual(['0']);
      await act(async () => counts(stats(0, 0, 0)));
      expect(shownClaims()).toEqual(claims);
      expect(cardValues()).toEqual(['0', '0', '0', '0']);
      expect(badges().map(([, n]) => n)).toEqual(['0', '0', '0', '0']);
    });

    it('when the statistics fail, and again after a sign-out until the next unlock answers', async () => {
      await mountDashboard({
        get_all_items: [item('n1', 'Note')],
        get_vault_stats: new Error('Database not initialized'),
      });
      expect(shownClaims()).toEqual([]);
      expect(cardValues().join('').trim()).toBe('');
      expect(screen.getAllByTestId('tab-count').map((badge) => badge.textContent)).toEqual(['1']);
      act(() => useVaultStore.getState().logout());
      answer({
        get_all_items: () => new Promise(() => undefined),
        get_vault_stats: () => new Promise(() => undefined),
      });
      act(() => useVaultStore.setState({ isAuthenticated: true }));
      await act(async () => undefined);
      expect(screen.queryAllByTestId('item-row')).toEqual([]);
      expect(shownClaims()).toEqual([]);
      noNumbers();
    });
  });

  it('sends one search per keystroke, the text as typed, and reloads on a blank box', async () => {
    await mountDashboard({ get_all_items: mixed, get_vault_stats: stats(2, 1, 1), search_items: [] });
    const box = screen.getByPlaceholderText('Search items...');
    await userEvent.type(box, ' ab');
    await userEvent.clear(box);
    await userEvent.type(box, '  ');
    expect(sentArgs('search_items')).toEqual([{ query: ' a' }, { query: ' ab' }]);
    // Mount, then " " (blank), then the clear, then two blank keystrokes.
    expect(sentCommands().filter((c) => c === 'get_all_items')).toHaveLength(5);
    expect(box).toHaveValue('  ');
  });

  it('keeps the reply to the text in the box when an earlier search answers last', async () => {
    const large = item('d1', 'Document', 'Ten MiB');
    let answerFirstKey = () => {};
    await mountDashboard({
      get_all_items: [large, item('n1', 'Note', 'Shopping')],
      get_vault_stats: stats(1, 0, 1),
      search_items: ({ query }: { query: string }) =>
        query === 'm'
          ? new Promise((r) => (answerFirstKey = () => r([large])))
          : query === 'milk'
            ? [item('n1', 'Note', 'Shopping')]
            : [],
    });
    await userEvent.type(screen.getByPlaceholderText('Search items...'), 'milk');
    await act(async () => answerFirstKey());
    expect(screen.getAllByTestId('item-row').map((r) => r.getAttribute('data-item-id'))).toEqual(['n1']);
  });

  describe('keeps the list to the query in the box', () => {
    const trip = item('t1', 'Note', 'Trip');
    const rows = () => screen.queryAllByTestId('item-row').map((r) => r.getAttribute('data-item-id'));

    it('when it comes back from the settings page with a query in the box', async () => {
      useVaultStore.setState({ searchQuery: 'trip' });
      await mountDashboard({ get_all_items: [trip, ...mixed], get_vault_stats: stats(3, 1, 1), search_items: [trip] });
      expect(sentArgs('search_items')).toEqual([{ query: 'trip' }]);
      expect(sentCommands()).not.toContain('get_all_items');
      expect(screen.getByPlaceholderText('Search items...')).toHaveValue('trip');
      expect(rows()).toEqual(['t1']);
    });

    it('when the only match is deleted', async () => {
      const user = userEvent.setup();
      let deleted = false;
      await mountDashboard({
        get_all_items: () => (deleted ? mixed : [trip, ...mixed]),
        get_vault_stats: stats(3, 1, 1),
        search_items: () => (deleted ? [] : [trip]),
        delete_item: () => void (deleted = true),
      });
      await user.type(screen.getByPlaceholderText('Search items...'), 't');
      expect(rows()).toEqual(['t1']);
      await user.click(within(screen.getByTestId('item-row')).getByRole('button', { name: 'Delete' }));
      await user.click(
        within(screen.getByRole('dialog', { name: 'Delete Item' })).getByRole('button', { name: 'Delete' }),
      );
      expect(sentArgs('search_items').at(-1)).toEqual({ query: 't' });
      expect(screen.getByPlaceholderText('Search items...')).toHaveValue('t');
      expect(rows()).toEqual([]);
      expect(screen.getByText('No items found')).toBeInTheDocument();
    });
  });

  it('filters a search result by tab while the type badges keep the vault counts', async () => {
    const user = userEvent.setup();
    await mountDashboard({
      get_all_items: mixed,
      get_vault_stats: stats(7, 3, 2),
      search_items: [item('n1', 'Note', 'Groceries'), item('p1', 'Password', 'Mail')],
    });
    await user.type(screen.getByPlaceholderText('Search items...'), 'g');
    await user.click(screen.getByRole('tab', { name: 'Notes' }));
    expect(screen.getAllByTestId('item-row').map((r) => r.getAttribute('data-item-id'))).toEqual(['n1']);
    expect(badges()).toEqual([
      ['all', '2'],
      ['notes', '7'],
      ['passwords', '3'],
      ['documents', '2'],
    ]);
  });

  it('lists an item of an unknown type under "All Items" only', async () => {
    const user = userEvent.setup();
    await mountDashboard({ get_all_items: [item('x1', 'Secret')], get_vault_stats: stats(0, 0, 0) });
    expect(screen.getAllByTestId('item-row')).toHaveLength(1);
    for (const tab of ['Notes', 'Passwords', 'Documents']) {
      await user.click(screen.getByRole('tab', { name: tab }));
      expect(screen.getByText('No items found')).toBeInTheDocument();
    }
  });

  // Three dialogs opened and closed, each one mounting its whole form over
  // the dashboard: several times the work of one.
  it('opens the creation, backup and detail dialogs and calls back for settings', { timeout: 15_000 }, async () => {
    const user = userEvent.setup();
    const onSettings = await mountDashboard({
      get_all_items: [item('n1', 'Note', 'Groceries')],
      get_vault_stats: stats(1, 0, 0),
      decrypt_note_data: { content: 'milk', is_markdown: false },
    });
    await user.click(screen.getByRole('button', { name: 'Settings' }));
    expect(onSettings).toHaveBeenCalledTimes(1);

    await user.click(screen.getByRole('button', { name: /Add Item/ }));
    expect(screen.getByRole('dialog', { name: 'Add New Item' })).toBeInTheDocument();
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Close' }));

    await user.click(screen.getByRole('button', { name: 'Backup & Restore' }));
    expect(screen.getByRole('dialog', { name: 'Backup & Restore' })).toBeInTheDocument();
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await user.click(screen.getByText('Groceries'));
    expect(await screen.findByText('milk')).toBeInTheDocument();
    await user.click(screen.getByTestId('dialog-backdrop'));
    expect(useVaultStore.getState().selectedItem).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
