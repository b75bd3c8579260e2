import { create } from 'zustand';
import { bytesToBase64 } from '../lib/base64';
import { invoke } from '../src/ipc/bridge';
import type { DocumentData, NoteData, PasswordData, VaultItem, VaultStats } from './types';

// The sign-in state, what is on screen, and the only client of the native
// commands. Actions record a failure in `error` before they reject, and they
// reject with the bridge's value unchanged so that callers can show it, all
// but `initializeVault`, which rejects with an Error carrying that text; no
// action shows a notification of its own.

export interface VaultState {
  isAuthenticated: boolean;
  isInitialized: boolean;
  isFirstTime: boolean;
  items: VaultItem[];
  // Whether `items` is a list the vault answered in this session: until the
  // first one arrives, an empty `items` says nothing of the vault.
  itemsLoaded: boolean;
  stats: VaultStats | null;
  searchQuery: string;
  selectedItem: VaultItem | null;
  isLoading: boolean;
  error: unknown;

  checkVaultExists: () => Promise<void>;
  initializeVault: (masterPassword: string) => Promise<void>;
  loadItems: () => Promise<void>;
  loadStats: () => Promise<void>;
  searchItems: (query: string) => Promise<void>;
  createNote: (title: string, content: string, isMarkdown?: boolean) => Promise<void>;
  createPassword: (
    title: string,
    username: string,
    password: string,
    website?: string,
    notes?: string,
  ) => Promise<void>;
  createDocument: (title: string, file: File, notes?: string) => Promise<void>;
  deleteItem: (id: string) => Promise<void>;
  decryptNoteData: (id: string) => Promise<NoteData>;
  decryptPasswordData: (id: string) => Promise<PasswordData>;
  decryptDocumentData: (id: string) => Promise<DocumentData>;
  generatePassword: (length: number, includeSymbols?: boolean) => Promise<string>;
  exportVault: (filePath: string, backupPassword: string) => Promise<void>;
  importVault: (filePath: string, backupPassword: string) => Promise<void>;
  selfDestructVault: () => Promise<void>;
  setSearchQuery: (query: string) => void;
  setSelectedItem: (item: VaultItem | null) => void;
  clearError: () => void;
  logout: () => void;
}

// What the page holds when it starts, and again once the vault is destroyed:
// nothing of the old vault stays on screen.
const firstRun = {
  isAuthenticated: false,
  isInitialized: false,
  isFirstTime: true,
  items: [],
  itemsLoaded: false,
  stats: null,
  searchQuery: '',
  selectedItem: null,
  isLoading: false,
  error: null,
} satisfies Partial<VaultState>;

// Optional arguments the caller leaves out are left out of the message, so
// the native side reads them as absent.
function withOptional(args: Record<string, unknown>, optional: Record<string, string | undefined>) {
  for (const [key, value] of Object.entries(optional)) {
    if (value !== undefined && value !== null) args[key] = value;
  }
  return args;
}

// Rejects with the platform's reading error as it stands.
function readFileBytes(file: File): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

export const useVaultStore = create<VaultState>()((set, get) => {
  const startLoading = () => set({ isLoading: true, error: null });

  // Signing out and destroying the vault end a session. A reply to a
  // request of an ended session comes for a screen that is gone, and would
  // put the old vault's titles back under the unlock screen: it changes
  // nothing, success or failure.
  let session = 0;
  const endSession = () => {
    session++;
  };
  const inSession = () => {
    const mine = session;
    return (partial: Partial<VaultState>) => {
      if (mine === session) set(partial);
    };
  };

  // The dashboard sends a list request per keystroke, and a slow reply to an
  // earlier text can land after the reply to a later one: only the request
  // sent last may fill the list or report its failure.
  let lastListRequest = 0;
  const fetchList = async (cmd: string, args: Record<string, unknown>) => {
    const request = ++lastListRequest;
    const setMine = inSession();
    try {
      const items = await invoke<VaultItem[]>(cmd, args);
      setMine(request === lastListRequest ? { items, itemsLoaded: true, isLoading: false } : { isLoading: false });
    } catch (e) {
      setMine(request === lastListRequest ? { error: e, isLoading: false } : { isLoading: false });
    }
  };

  // The list as the search box asks for it, so that what it shows after a
  // change never contradicts the text left in the box.
  const reload = async () => {
    await get().searchItems(get().searchQuery);
    await get().loadStats();
  };

  // The frame of the actions that change the vault: a loading phase, the
  // command, a reload of list and statistics, and a rejection on failure.
  // Arguments that are still being prepared (a file being read) fail the
  // same way as the command.
  type Args = Record<string, unknown>;
  const changeAndReload = async (cmd: string, args: Args | Promise<Args>) => {
    startLoading();
    const setMine = inSession();
    const mine = session;
    try {
      await invoke(cmd, await args);
      if (mine !== session) return;
      await reload();
      setMine({ isLoading: false });
    } catch (e) {
      setMine({ error: e, isLoading: false });
      throw e;
    }
  };

  const decrypt = async <T>(cmd: string, id: string): Promise<T> => {
    const setMine = inSession();
    try {
      return await invoke<T>(cmd, { id });
    } catch (e) {
      setMine({ error: e });
      throw e;
    }
  };

  return {
    ...firstRun,

    checkVaultExists: async () => {
      try {
        const exists = await invoke<boolean>('check_vault_exists', {});
        set({ isFirstTime: !exists });
      } catch (e) {
        set({ isFirstTime: true, error: e });
      }
    },

    initializeVault: async (masterPassword) => {
      startLoading();
      try {
        await invoke<string>('initialize_vault', { masterPassword });
      } catch (e) {
        set({ error: e, isLoading: false, isAuthenticated: false, isInitialized: false });
        throw new Error(String(e));
      }
      set({ isAuthenticated: true, isInitialized: true, isFirstTime: false, isLoading: false });
      await reload();
    },

    loadItems: async () => {
      startLoading();
      await fetchList('get_all_items', {});
    },

    loadStats: async () => {
      const setMine = inSession();
      try {
        const stats = await invoke<VaultStats>('get_vault_stats', {});
        setMine({ stats });
      } catch (e) {
        setMine({ error: e });
      }
    },

    searchItems: async (query) => {
      set({ isLoading: true, error: null, searchQuery: query });
      if (query.trim() === '') {
        await get().loadItems();
        return;
      }
      await fetchList('search_items', { query });
    },

    createNote: (title, content, isMarkdown = false) => changeAndReload('create_note', { title, content, isMarkdown }),

    createPassword: (title, username, password, website, notes) =>
      changeAndReload('create_password', withOptional({ title, username, password }, { website, notes })),

    createDocument: (title, file, notes) =>
      changeAndReload(
        'create_document',
        readFileBytes(file).then((bytes) =>
          withOptional(
            { title, filename: file.name, fileData: bytesToBase64(bytes), fileSize: file.size, mimeType: file.type },
            { notes },
          ),
        ),
      ),

    deleteItem: (id) => changeAndReload('delete_item', { id }),

    decryptNoteData: (id) => decrypt<NoteData>('decrypt_note_data', id),
    decryptPasswordData: (id) => decrypt<PasswordData>('decrypt_password_data', id),
    decryptDocumentData: (id) => decrypt<DocumentData>('decrypt_document_data', id),

    generatePassword: async (length, includeSymbols = true) => {
      const setMine = inSession();
      try {
        return await invoke<string>('generate_password', { length, includeSymbols });
      } catch (e) {
        setMine({ error: e });
        throw e;
      }
    },

    exportVault: async (filePath, backupPassword) => {
      startLoading();
      const setMine = inSession();
      try {
        await invoke<string>('export_vault', { filePath, backupPassword });
        setMine({ isLoading: false });
      } catch (e) {
        setMine({ error: e, isLoading: false });
        throw e;
      }
    },

    importVault: (filePath, backupPassword) => changeAndReload('import_vault', { filePath, backupPassword }),

    selfDestructVault: async () => {
      try {
        await invoke<string>('self_destruct_vault', {});
      } catch (e) {
        set({ error: e, isLoading: false });
        throw e;
      }
      endSession();
      set(firstRun);
    },

    setSearchQuery: (searchQuery) => set({ searchQuery }),
    setSelectedItem: (selectedItem) => set({ selectedItem }),
    clearError: () => set({ error: null }),

    // The native side keeps the vault open; the next unlock replaces it.
    // The session's requests still under way will change nothing, so none
    // of them is loading any more.
    logout: () => {
      endSession();
      set({
        isAuthenticated: false,
        isInitialized: false,
        items: [],
        itemsLoaded: false,
        stats: null,
        selectedItem: null,
        searchQuery: '',
        isLoading: false,
        error: null,
      });
    },
  };
});
