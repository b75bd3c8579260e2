import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../src/ipc/bridge';
import { useVaultStore } from './vaultStore';
import type { VaultItem } from './types';
import { answer, item, resetStores, stats } from '../test/testSupport';

vi.mock('../src/ipc/bridge');
const invokeMock = vi.mocked(invoke);

// One note's statistics, its stored size 42 bytes.
const noteStats = stats(1, 0, 0, 42);

const sent = () => invokeMock.mock.calls.map(([cmd, args]) => [cmd, args]);
const sentNames = () => invokeMock.mock.calls.map(([cmd]) => cmd);

beforeEach(() => resetStores());

// A store's state without its actions.
const data = (state: object) => Object.fromEntries(Object.entries(state).filter(([, v]) => typeof v !== 'function'));

describe('checkVaultExists', () => {
  it.each([
    ['an existing vault', true, false],
    ['no vault file', false, true],
    ['a failed check', new Error('Failed to get app data directory'), true],
  ] as [string, unknown, boolean][])('after %s isFirstTime is %s', async (_, reply, firstTime) => {
    useVaultStore.setState({ isFirstTime: !firstTime });
    answer({ check_vault_exists: reply });
    await expect(useVaultStore.getState().checkVaultExists()).resolves.toBeUndefined();
    expect(useVaultStore.getState().isFirstTime).toBe(firstTime);
    expect(sent()).toEqual([['check_vault_exists', {}]]);
  });
});

describe('initializeVault', () => {
  it('opens the vault and then reloads items and statistics in that order', async () => {
    answer({
      initialize_vault: 'Vault unlocked successfully',
      get_all_items: [item('a', 'Note')],
      get_vault_stats: noteStats,
    });
    await useVaultStore.getState().initializeVault('  pass word ');
    expect(sent()).toEqual([
      ['initialize_vault', { masterPassword: '  pass word ' }],
      ['get_all_items', {}],
      ['get_vault_stats', {}],
    ]);
    expect(useVaultStore.getState()).toMatchObject({
      isAuthenticated: true,
      isInitialized: true,
      isFirstTime: false,
      isLoading: false,
      items: [item('a', 'Note')],
      stats: noteStats,
    });
  });

  it('shows the dashboard before the reload answers', async () => {
    let releaseItems: (v: VaultItem[]) => void = () => {};
    invokeMock.mockImplementation(async (cmd: string) => {
      if (cmd === 'get_all_items') return new Promise((r) => (releaseItems = r));
      return cmd === 'get_vault_stats' ? noteStats : 'ok';
    });
    const done = useVaultStore.getState().initializeVault('pw');
    await vi.waitFor(() => expect(sentNames()).toContain('get_all_items'));
    expect(useVaultStore.getState().isAuthenticated).toBe(true);
    releaseItems([]);
    await done;
  });

  it('rejects with an Error carrying the text and leaves the vault closed', async () => {
    useVaultStore.setState({ isFirstTime: false });
    answer({ initialize_vault: new Error('Invalid master password') });
    const result = useVaultStore.getState().initializeVault('wrong');
    await expect(result).rejects.toBeInstanceOf(Error);
    await expect(result).rejects.toThrow('Invalid master password');
    expect(useVaultStore.getState()).toMatchObject({
      isAuthenticated: false,
      isInitialized: false,
      isFirstTime: false,
      isLoading: false,
      error: 'Invalid master password',
    });
    expect(sentNames()).toEqual(['initialize_vault']);
  });

  it('still succeeds when the reload fails', async () => {
    answer({
      initialize_vault: 'Vault created successfully',
      get_all_items: new Error('Query execution failed: x'),
      get_vault_stats: new Error('Query execution failed: y'),
    });
    await expect(useVaultStore.getState().initializeVault('pw')).resolves.toBeUndefined();
    expect(useVaultStore.getState()).toMatchObject({ isAuthenticated: true, error: 'Query execution failed: y' });
  });
});

describe('list and statistics loads', () => {
  it('keep the previous items and statistics and resolve on failure', async () => {
    useVaultStore.setState({ items: [item('old', 'Note')], stats: noteStats, isLoading: true });
    answer({
      get_all_items: new Error('Database not initialized'),
      get_vault_stats: new Error('Database not initialized'),
    });
    await expect(useVaultStore.getState().loadItems()).resolves.toBeUndefined();
    await expect(useVaultStore.getState().loadStats()).resolves.toBeUndefined();
    expect(useVaultStore.getState()).toMatchObject({
      items: [item('old', 'Note')],
      stats: noteStats,
      isLoading: false,
      error: 'Database not initialized',
    });
  });

  it.each([
    ['three spaces', '   ', ['get_all_items', {}]],
    ['a word with spaces around it', ' bank ', ['search_items', { query: ' bank ' }]],
  ])('a search for %s sends the right command and keeps the query as typed', async (_, query, call) => {
    answer({ get_all_items: [item('all', 'Note')], search_items: [item('hit', 'Note')] });
    await useVaultStore.getState().searchItems(query);
    expect(sent()).toEqual([call]);
    expect(useVaultStore.getState().searchQuery).toBe(query);
    expect(useVaultStore.getState().isLoading).toBe(false);
  });

  it('a failed search keeps the list and resolves', async () => {
    useVaultStore.setState({ items: [item('old', 'Note')] });
    answer({ search_items: new Error('Query execution failed: boom') });
    await expect(useVaultStore.getState().searchItems('x')).resolves.toBeUndefined();
    expect(useVaultStore.getState()).toMatchObject({
      items: [item('old', 'Note')],
      isLoading: false,
      error: 'Query execution failed: boom',
    });
  });

  // Each list request waits until the test answers it, by its query ('' for
  // the full list), so that replies can land in any order; "!a" fails the
  // request for "a".
  function heldReplies() {
    const pending: Record<string, { resolve: (v: VaultItem[]) => void; reject: (e: unknown) => void }> = {};
    invokeMock.mockImplementation(
      (cmd: string, args?: Record<string, unknown>) =>
        new Promise<unknown>(
          (resolve, reject) => (pending[cmd === 'get_all_items' ? '' : String(args?.query)] = { resolve, reject }),
        ) as Promise<never>,
    );
    return (reply: string) => {
      if (reply.startsWith('!')) pending[reply.slice(1)].reject(`failed "${reply.slice(1)}"`);
      else pending[reply].resolve([item(`reply to "${reply}"`, 'Note')]);
    };
  }

  // '' stands for the full list that a blank box asks for. Only the request
  // sent last may set the list or the error; null is the empty list that
  // was there before.
  it.each([
    [['a', 'ab'], ['ab', 'a'], 'ab', null],
    [['a', 'ab', 'abc'], ['abc', 'a', 'ab'], 'abc', null],
    [['a', ''], ['', 'a'], '', null],
    [['', 'a'], ['a', ''], 'a', null],
    [['a', 'ab'], ['a', 'ab'], 'ab', null],
    [['a', 'ab'], ['ab', '!a'], 'ab', null],
    [['a', 'ab'], ['!a', 'ab'], 'ab', null],
    [['a', ''], ['', '!a'], '', null],
    [['a', 'ab'], ['a', '!ab'], null, 'failed "ab"'],
    [['a', 'ab'], ['!ab', 'a'], null, 'failed "ab"'],
  ])(
    'list requests sent as %j and answered as %j show the reply to %j and the error %j',
    async (sentOrder, replyOrder, shown, error) => {
      const release = heldReplies();
      const { searchItems, loadItems } = useVaultStore.getState();
      const runs = sentOrder.map((q) => (q ? searchItems(q) : loadItems()));
      for (const reply of replyOrder) {
        release(reply);
        await Promise.resolve();
      }
      await Promise.all(runs);
      expect(useVaultStore.getState()).toMatchObject({
        items: shown === null ? [] : [item(`reply to "${shown}"`, 'Note')],
        error,
        isLoading: false,
      });
    },
  );
});

describe('changing actions', () => {
  const reloadReplies = { get_all_items: [item('new', 'Note')], get_vault_stats: noteStats };

  it.each([
    [
      'createNote with the default flag',
      () => useVaultStore.getState().createNote('T', 'C'),
      ['create_note', { title: 'T', content: 'C', isMarkdown: false }],
    ],
    [
      'createNote as Markdown',
      () => useVaultStore.getState().createNote('T', '# C', true),
      ['create_note', { title: 'T', content: '# C', isMarkdown: true }],
    ],
    [
      'createPassword without the optional fields',
      () => useVaultStore.getState().createPassword('T', 'u', 'p'),
      ['create_password', { title: 'T', username: 'u', password: 'p' }],
    ],
    [
      'createPassword with notes only',
      () => useVaultStore.getState().createPassword('T', 'u', 'p', undefined, 'n'),
      ['create_password', { title: 'T', username: 'u', password: 'p', notes: 'n' }],
    ],
    [
      'createPassword with every field, empty texts included',
      () => useVaultStore.getState().createPassword('T', 'u', 'p', '', ''),
      ['create_password', { title: 'T', username: 'u', password: 'p', website: '', notes: '' }],
    ],
    ['deleteItem', () => useVaultStore.getState().deleteItem('id-1'), ['delete_item', { id: 'id-1' }]],
    [
      'importVault',
      () => useVaultStore.getState().importVault('/tmp/b.vault', 'bk'),
      ['import_vault', { filePath: '/tmp/b.vault', backupPassword: 'bk' }],
    ],
  ] as [string, () => Promise<void>, [string, unknown]][])(
    '%s sends its arguments and reloads',
    async (_, run, call) => {
      answer({ [call[0]]: null, ...reloadReplies });
      await run();
      expect(sent()).toEqual([call, ['get_all_items', {}], ['get_vault_stats', {}]]);
      expect(Object.keys(sent()[0][1] as object)).toEqual(Object.keys(call[1] as object));
      expect(useVaultStore.getState()).toMatchObject({
        items: [item('new', 'Note')],
        stats: noteStats,
        isLoading: false,
      });
    },
  );

  it.each([
    ['create_note', () => useVaultStore.getState().createNote('T', 'C')],
    ['create_password', () => useVaultStore.getState().createPassword('T', 'u', 'p')],
    ['delete_item', () => useVaultStore.getState().deleteItem('x')],
    ['import_vault', () => useVaultStore.getState().importVault('/p', 'bk')],
    ['export_vault', () => useVaultStore.getState().exportVault('/p', 'bk')],
    ['create_document', () => useVaultStore.getState().createDocument('T', new File(['x'], 'a.txt'))],
  ] as [string, () => Promise<void>][])(
    'a failing %s records the text, rejects with it and does not reload',
    async (cmd, run) => {
      useVaultStore.setState({ items: [item('old', 'Note')] });
      answer({ [cmd]: new Error('Database not initialized'), ...reloadReplies });
      await expect(run()).rejects.toBe('Database not initialized');
      expect(sentNames()).toEqual([cmd]);
      expect(useVaultStore.getState()).toMatchObject({
        error: 'Database not initialized',
        isLoading: false,
        items: [item('old', 'Note')],
      });
    },
  );

  it.each([
    ['trip', ['search_items', { query: 'trip' }]],
    [' trip ', ['search_items', { query: ' trip ' }]],
    ['   ', ['get_all_items', {}]],
    ['', ['get_all_items', {}]],
  ])('a reload while the search box holds %j lists what the box asks for', async (query, listCall) => {
    useVaultStore.setState({ searchQuery: query });
    answer({ delete_item: null, search_items: [], ...reloadReplies });
    await useVaultStore.getState().deleteItem('id-1');
    expect(sent()).toEqual([['delete_item', { id: 'id-1' }], listCall, ['get_vault_stats', {}]]);
    expect(useVaultStore.getState()).toMatchObject({
      searchQuery: query,
      items: listCall[0] === 'search_items' ? [] : [item('new', 'Note')],
    });
  });

  it('exportVault sends path and password and does not reload', async () => {
    answer({ export_vault: 'Vault exported successfully to /p' });
    await useVaultStore.getState().exportVault('/p', 'bk');
    expect(sent()).toEqual([['export_vault', { filePath: '/p', backupPassword: 'bk' }]]);
    expect(useVaultStore.getState().isLoading).toBe(false);
  });
});

describe('createDocument', () => {
  it('sends the file as Base64 of its bytes with its name, size and media type', async () => {
    const bytes = new Uint8Array([0, 1, 127, 128, 200, 255]);
    answer({ create_document: null, get_all_items: [], get_vault_stats: noteStats });
    await useVaultStore
      .getState()
      .createDocument('Scan', new File([bytes], 'scan.pdf', { type: 'application/pdf' }), 'n');
    expect(sent()[0]).toEqual([
      'create_document',
      {
        title: 'Scan',
        filename: 'scan.pdf',
        fileData: 'AAF/gMj/',
        fileSize: 6,
        mimeType: 'application/pdf',
        notes: 'n',
      },
    ]);
  });

  it('sends an empty media type and no notes when neither is known', async () => {
    answer({ create_document: null, get_all_items: [], get_vault_stats: noteStats });
    await useVaultStore.getState().createDocument('X', new File(['abc'], 'blob.xyzunknown'));
    expect(sent()[0][1]).toEqual({
      title: 'X',
      filename: 'blob.xyzunknown',
      fileData: 'YWJj',
      fileSize: 3,
      mimeType: '',
    });
  });

  it('rejects with the reading error and sends nothing when the file cannot be read', async () => {
    const readError = new DOMException('The file could not be read', 'NotReadableError');
    const read = vi.spyOn(FileReader.prototype, 'readAsArrayBuffer').mockImplementation(function (this: FileReader) {
      Object.defineProperty(this, 'error', { value: readError });
      this.onerror?.(new ProgressEvent('error') as ProgressEvent<FileReader>);
    });
    await expect(useVaultStore.getState().createDocument('T', new File(['x'], 'gone.txt'))).rejects.toBe(readError);
    read.mockRestore();
    expect(invokeMock).not.toHaveBeenCalled();
    expect(useVaultStore.getState()).toMatchObject({ error: readError, isLoading: false });
  });
});

describe('actions that answer with a value', () => {
  it.each([
    ['decryptNoteData', 'decrypt_note_data', { content: 'c', is_markdown: false }],
    ['decryptPasswordData', 'decrypt_password_data', { username: 'u', password: 'p', website: null, notes: null }],
    [
      'decryptDocumentData',
      'decrypt_document_data',
      { filename: 'f', file_data: 'eA==', file_size: 1, mime_type: '', notes: null },
    ],
  ] as const)('%s resolves with the reply, or records and rejects with the text', async (action, cmd, reply) => {
    const run = () => (useVaultStore.getState()[action] as (id: string) => Promise<unknown>)('id-7');
    answer({ [cmd]: reply });
    await expect(run()).resolves.toEqual(reply);
    expect(sent()).toEqual([[cmd, { id: 'id-7' }]]);

    answer({ [cmd]: new Error('Decryption failed: aead::Error') });
    await expect(run()).rejects.toBe('Decryption failed: aead::Error');
    expect(useVaultStore.getState().error).toBe('Decryption failed: aead::Error');
  });

  it('generatePassword sends length and the symbols flag, true by default', async () => {
    answer({ generate_password: 'Abc123!@#xyz9876' });
    await expect(useVaultStore.getState().generatePassword(16)).resolves.toBe('Abc123!@#xyz9876');
    await useVaultStore.getState().generatePassword(8, false);
    expect(sent()).toEqual([
      ['generate_password', { length: 16, includeSymbols: true }],
      ['generate_password', { length: 8, includeSymbols: false }],
    ]);
  });

  it('a failing generatePassword records and rejects with the text', async () => {
    answer({ generate_password: new Error('invalid args `length` for command `generate_password`: bad') });
    await expect(useVaultStore.getState().generatePassword(-1)).rejects.toBe(
      'invalid args `length` for command `generate_password`: bad',
    );
    expect(useVaultStore.getState().error).toMatch(/^invalid args/);
  });
});

describe('signing out and self-destruct', () => {
  const open = () =>
    useVaultStore.setState({
      isAuthenticated: true,
      isInitialized: true,
      isFirstTime: false,
      items: [item('a', 'Note')],
      stats: noteStats,
      searchQuery: 'q',
      selectedItem: item('a', 'Note'),
      error: 'old',
    });

  it('logout clears the screen state, keeps isFirstTime and sends nothing', () => {
    open();
    useVaultStore.getState().logout();
    expect(useVaultStore.getState()).toMatchObject({
      isAuthenticated: false,
      isInitialized: false,
      isFirstTime: false,
      items: [],
      stats: null,
      selectedItem: null,
      searchQuery: '',
      error: null,
    });
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('a successful self-destruct returns to the first run', async () => {
    open();
    answer({ self_destruct_vault: 'Vault destroyed' });
    await useVaultStore.getState().selfDestructVault();
    expect(sent()).toEqual([['self_destruct_vault', {}]]);
    // The same state as a page that has just started, none of the old
    // vault's list, search or selection left.
    const { getInitialState, getState } = useVaultStore;
    expect(data(getState())).toEqual(data(getInitialState()));
    expect(getState()).toMatchObject({ isFirstTime: true, items: [], selectedItem: null, searchQuery: '' });
  });

  // Every request of the open session held until the test answers it: a
  // search, the full list, the statistics, a creation (whose reply would
  // reload) and a decryption.
  function heldSession() {
    const pending: Record<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }> = {};
    invokeMock.mockImplementation(async (cmd: string) =>
      cmd === 'self_destruct_vault'
        ? 'Vault destroyed'
        : new Promise((resolve, reject) => (pending[cmd] = { resolve, reject })),
    );
    const { searchItems, loadItems, loadStats, createNote, decryptNoteData } = useVaultStore.getState();
    const runs = [
      searchItems('trip'),
      loadItems(),
      loadStats(),
      createNote('T', 'C').catch(() => undefined),
      decryptNoteData('a').catch(() => undefined),
    ];
    return { pending, runs };
  }

  it.each([
    ['sign-out', 'succeed', () => Promise.resolve(useVaultStore.getState().logout())],
    ['sign-out', 'fail', () => Promise.resolve(useVaultStore.getState().logout())],
    ['self-destruct', 'succeed', () => useVaultStore.getState().selfDestructVault()],
    ['self-destruct', 'fail', () => useVaultStore.getState().selfDestructVault()],
  ])('after a %s, replies that %s to the earlier session change nothing', async (_, outcome, end) => {
    open();
    const { pending, runs } = heldSession();
    await end();
    const after = data(useVaultStore.getState());
    const sentBefore = sentNames();
    for (const [cmd, reply] of Object.entries({
      search_items: [item('trip', 'Note', 'Trip')],
      get_all_items: [item('trip', 'Note', 'Trip'), item('b', 'Note', 'Bank')],
      get_vault_stats: noteStats,
      create_note: item('t', 'Note', 'T'),
      decrypt_note_data: { content: 'secret', is_markdown: false },
    })) {
      if (outcome === 'succeed') pending[cmd].resolve(reply);
      else pending[cmd].reject('Database not initialized');
    }
    await Promise.all(runs);
    expect(data(useVaultStore.getState())).toEqual(after);
    expect(sentNames()).toEqual(sentBefore);
  });

  it('a failed self-destruct records the text, rejects and changes nothing else', async () => {
    useVaultStore.setState({ isFirstTime: false, isLoading: true });
    answer({ self_destruct_vault: new Error('Permission denied (os error 13)') });
    await expect(useVaultStore.getState().selfDestructVault()).rejects.toBe('Permission denied (os error 13)');
    expect(useVaultStore.getState()).toMatchObject({
      isFirstTime: false,
      isLoading: false,
      error: 'Permission denied (os error 13)',
    });
  });
});
