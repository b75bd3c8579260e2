import { openDialog, saveDialog } from '../src/ipc/bridge';
import { useNotificationStore } from '../stores/notificationStore';
import { useVaultStore } from '../stores/vaultStore';

// The export and import flows shared by the settings page's Backup tab and
// the dashboard's backup dialog. They differ only in how a success ends
// (the tab empties the field, the dialog closes), so the caller passes that
// step in.

export const backupFilters = [
  { name: 'Vault Backup', extensions: ['vault'] },
  { name: 'All Files', extensions: ['*'] },
];

// ISO time with ":" and "." made safe for every file system, e.g.
// velloran-vault-backup-2025-10-07T14-03-59-123Z.vault
export function proposedBackupName(now: Date = new Date()): string {
  return 'velloran-vault-backup-' + now.toISOString().replace(/[:.]/g, '-') + '.vault';
}

export interface BackupFlow {
  // The backup password as typed; it is sent untrimmed.
  password: string;
  setBusy: (busy: boolean) => void;
  onSuccess: () => void;
}

function notify(type: 'success' | 'error', title: string, message: string) {
  useNotificationStore.getState().addNotification({ type, title, message });
}

export async function handleExport({ password, setBusy, onSuccess }: BackupFlow): Promise<void> {
  if (!password.trim()) {
    notify('error', 'Password required', 'Please enter a backup password to encrypt your vault export.');
    return;
  }
  setBusy(true);
  try {
    const path = await saveDialog(
      Object.freeze({ title: 'Export Vault Backup', defaultPath: proposedBackupName(), filters: backupFilters }),
    );
    if (path) {
      await useVaultStore.getState().exportVault(path, password);
      notify('success', 'Backup exported', 'Vault backup saved to ' + path);
      onSuccess();
    }
  } catch (e) {
    notify('error', 'Export failed', 'Failed to export vault backup: ' + String(e));
  } finally {
    setBusy(false);
  }
}

export async function handleImport({ password, setBusy, onSuccess }: BackupFlow): Promise<void> {
  if (!password.trim()) {
    notify('error', 'Password required', 'Please enter the backup password to decrypt your vault import.');
    return;
  }
  setBusy(true);
  try {
    const path = await openDialog(Object.freeze({ title: 'Import Vault Backup', filters: backupFilters }));
    if (typeof path === 'string' && path !== '') {
      await useVaultStore.getState().importVault(path, password);
      notify('success', 'Backup imported', 'Vault backup imported successfully');
      onSuccess();
    }
  } catch (e) {
    notify('error', 'Import failed', 'Failed to import vault backup: ' + String(e));
  } finally {
    setBusy(false);
  }
}
