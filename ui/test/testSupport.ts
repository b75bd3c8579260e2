import { vi } from 'vitest';
import { appWindow, invoke, openDialog, saveDialog } from '../src/ipc/bridge';
import { useNotificationStore } from '../stores/notificationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import type { ItemType, VaultItem, VaultStats } from '../stores/types';
import { useVaultStore } from '../stores/vaultStore';

// Shared by the page's tests. A file that needs the native side writes
// `vi.mock('../src/ipc/bridge')` (vi.mock is hoisted per file), which takes
// the one mock in src/ipc/__mocks__; these helpers drive it.

export function item(
  id: string,
  itemType: ItemType | string,
  title = `Item ${id}`,
  updatedAt = '2026-01-01T00:00:00Z',
): VaultItem {
  return {
    id,
    title,
    item_type: itemType as ItemType,
    encrypted_data: { data: 'ZGF0YQ==', nonce: 'bm9uY2Vub25jZTEy' },
    created_at: updatedAt,
    updated_at: updatedAt,
    tags: [],
  };
}

export function stats(notes: number, passwords: number, documents: number, bytes = 0): VaultStats {
  return {
    total_items: notes + passwords + documents,
    notes_count: notes,
    passwords_count: passwords,
    documents_count: documents,
    total_storage_bytes: bytes,
    last_accessed: notes + passwords + documents ? '2026-01-01T00:00:00Z' : null,
  };
}

// A reply per command name: a function of the arguments, a value, or an
// Error whose message becomes the rejection text (as the bridge rejects).
export type Replies = Record<string, unknown>;

export function answer(replies: Replies) {
  vi.mocked(invoke).mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
    if (!(cmd in replies)) throw `unexpected command ${cmd}`;
    const r = replies[cmd];
    const value = typeof r === 'function' ? await r(args) : r;
    if (value instanceof Error) throw value.message;
    return value;
  });
}

export const sentCommands = () => vi.mocked(invoke).mock.calls.map(([cmd]) => cmd);
export const sentArgs = (cmd: string) =>
  vi
    .mocked(invoke)
    .mock.calls.filter(([c]) => c === cmd)
    .map(([, args]) => args);

export { toasts } from './render';

const pristine = {
  vault: useVaultStore.getState(),
  settings: useSettingsStore.getState(),
  theme: useThemeStore.getState(),
};

// Every test starts from freshly loaded stores, empty storage and, where the
// file mocks the bridge, a bridge that has not been called or answered.
export function resetStores() {
  for (const fn of [invoke, saveDialog, openDialog, ...Object.values(appWindow)]) {
    if (vi.isMockFunction(fn)) fn.mockReset();
  }
  localStorage.clear();
  useVaultStore.setState(pristine.vault, true);
  useSettingsStore.setState(pristine.settings, true);
  useThemeStore.setState(pristine.theme, true);
  useNotificationStore.setState({ notifications: [] });
}
