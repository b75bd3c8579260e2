import { vi } from 'vitest';
import { invoke } from '../src/ipc/bridge';
import { useNotificationStore } from '../stores/notificationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import type { ItemType, VaultItem, VaultStats } from '../stores/types';
import { useVaultStore } from '../stores/vaultStore';

// Shared by the screen tests. Each test file mocks '../src/ipc/bridge'
// itself (vi.mock is hoisted per file); these helpers drive that mock.

export function item(id: string, itemType: ItemType | string, title = `Item ${id}`, updatedAt = '2026-01-01T00:00:00Z'): VaultItem {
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
  vi.mocked(invoke)
    .mock.calls.filter(([c]) => c === cmd)
    .map(([, args]) => args);

export { toasts } from './render';

const initialVault = useVaultStore.getState();
const initialSettings = useSettingsStore.getState();

export function resetStores() {
  vi.mocked(invoke).mockReset();
  useVaultStore.setState(initialVault, true);
  useSettingsStore.setState(initialSettings, true);
  useThemeStore.setState({ isDark: true });
  useNotificationStore.setState({ notifications: [] });
  localStorage.clear();
}
