import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openDialog, saveDialog } from '../src/ipc/bridge';
import { backupFilters, handleExport, handleImport, proposedBackupName } from './backupFlows';
import { answer, resetStores, sentArgs, sentCommands, stats, toasts } from '../test/testSupport';

vi.mock('../src/ipc/bridge', () => ({ invoke: vi.fn(), saveDialog: vi.fn(), openDialog: vi.fn() }));
const save = vi.mocked(saveDialog);
const open = vi.mocked(openDialog);

beforeEach(() => {
  resetStores();
  save.mockReset();
  open.mockReset();
});

function flow(password: string) {
  const busy: boolean[] = [];
  const onSuccess = vi.fn();
  return { args: { password, setBusy: (b: boolean) => busy.push(b), onSuccess }, busy, onSuccess };
}

describe('proposedBackupName', () => {
  afterEach(() => vi.useRealTimers());

  it('puts the UTC time with ":" and "." replaced into the name', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-10-07T14:03:59.123Z'));
    expect(proposedBackupName()).toBe('velloran-vault-backup-2025-10-07T14-03-59-123Z.vault');
  });
});

describe.each([
  {
    name: 'handleExport',
    run: handleExport,
    dialog: save,
    command: 'export_vault',
    blank: 'Please enter a backup password to encrypt your vault export.',
    done: (path: string) => ({ type: 'success', title: 'Backup exported', message: 'Vault backup saved to ' + path }),
    failed: { title: 'Export failed', prefix: 'Failed to export vault backup: ' },
  },
  {
    name: 'handleImport',
    run: handleImport,
    dialog: open,
    command: 'import_vault',
    blank: 'Please enter the backup password to decrypt your vault import.',
    done: () => ({ type: 'success', title: 'Backup imported', message: 'Vault backup imported successfully' }),
    failed: { title: 'Import failed', prefix: 'Failed to import vault backup: ' },
  },
])('$name', ({ run, dialog, command, blank, done, failed }) => {
  it.each(['', '   \t'])('refuses the blank password %j without opening a dialog', async (password) => {
    const f = flow(password);
    await run(f.args);
    expect(toasts()).toEqual([{ type: 'error', title: 'Password required', message: blank, duration: 5000 }]);
    expect(dialog).not.toHaveBeenCalled();
    expect(f.busy).toEqual([]);
  });

  it.each([null, ''])('does nothing more when the dialog answers %j', async (reply) => {
    dialog.mockResolvedValue(reply);
    const f = flow('secret');
    await run(f.args);
    expect(sentCommands()).toEqual([]);
    expect(toasts()).toEqual([]);
    expect(f.onSuccess).not.toHaveBeenCalled();
    expect(f.busy).toEqual([true, false]);
  });

  it('sends the chosen path and the untrimmed password, then reports success', async () => {
    dialog.mockResolvedValue('/tmp/b.vault');
    answer({ [command]: 'ok', get_all_items: [], get_vault_stats: stats(0, 0, 0) });
    const f = flow('  spaced secret ');
    await run(f.args);
    expect(sentArgs(command)).toEqual([{ filePath: '/tmp/b.vault', backupPassword: '  spaced secret ' }]);
    expect(toasts()).toEqual([{ ...done('/tmp/b.vault'), duration: 5000 }]);
    expect(f.onSuccess).toHaveBeenCalledTimes(1);
    expect(f.busy).toEqual([true, false]);
  });

  it('reports the native error text and keeps the password on failure', async () => {
    dialog.mockResolvedValue('/tmp/b.vault');
    answer({ [command]: new Error('Decryption failed: aead::Error') });
    const f = flow('wrong');
    await run(f.args);
    expect(toasts()).toEqual([
      { type: 'error', title: failed.title, message: failed.prefix + 'Decryption failed: aead::Error', duration: 5000 },
    ]);
    expect(f.onSuccess).not.toHaveBeenCalled();
    expect(f.busy).toEqual([true, false]);
  });

  it('reports a failing dialog as a failure of the flow', async () => {
    dialog.mockRejectedValue('dialog plug-in unavailable');
    const f = flow('secret');
    await run(f.args);
    expect(toasts().map((t) => t.message)).toEqual([failed.prefix + 'dialog plug-in unavailable']);
    expect(f.busy).toEqual([true, false]);
  });
});

describe('dialog options', () => {
  it('the save dialog gets the title, the proposed name and both filters, frozen', async () => {
    save.mockResolvedValue(null);
    await handleExport(flow('x').args);
    const options = save.mock.calls[0][0];
    expect(options).toEqual({
      title: 'Export Vault Backup',
      defaultPath: expect.stringMatching(/^velloran-vault-backup-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.vault$/),
      filters: [
        { name: 'Vault Backup', extensions: ['vault'] },
        { name: 'All Files', extensions: ['*'] },
      ],
    });
    expect(Object.isFrozen(options)).toBe(true);
  });

  it('the open dialog gets its title and the filters, and no path', async () => {
    open.mockResolvedValue(null);
    await handleImport(flow('x').args);
    expect(open.mock.calls[0][0]).toEqual({ title: 'Import Vault Backup', filters: backupFilters });
  });
});
