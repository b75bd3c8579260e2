import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { openDialog, saveDialog } from '../src/ipc/bridge';
import { useVaultStore } from '../stores/vaultStore';
import { BackupModal } from './BackupModal';
import { answer, resetStores, sentArgs, stats, toasts } from '../test/testSupport';

vi.mock('../src/ipc/bridge');

beforeEach(() => {
  resetStores();
  vi.mocked(saveDialog).mockReset();
  vi.mocked(openDialog).mockReset();
});

function show() {
  const onClose = vi.fn();
  render(<BackupModal onClose={onClose} />);
  return onClose;
}
const exportField = () => screen.getByPlaceholderText('Enter password to encrypt backup');
const importField = () => screen.getByPlaceholderText('Enter password to decrypt backup');

describe('BackupModal', () => {
  it.each([
    [null, 0],
    [stats(2, 1, 0), 3],
  ])('with statistics %j says the vault holds %i items', (s, n) => {
    useVaultStore.setState({ stats: s });
    show();
    expect(screen.getByTestId('backup-info')).toHaveTextContent(`Your vault contains ${n} items.`);
  });

  it('closes itself after a successful export', async () => {
    vi.mocked(saveDialog).mockResolvedValue('/home/ann/b.vault');
    answer({ export_vault: 'Vault exported successfully to /home/ann/b.vault' });
    const onClose = show();
    await userEvent.type(exportField(), 'b pw');
    await userEvent.click(screen.getByRole('button', { name: /Export Vault Backup/ }));
    expect(sentArgs('export_vault')).toEqual([{ filePath: '/home/ann/b.vault', backupPassword: 'b pw' }]);
    expect(toasts().map((t) => t.message)).toEqual(['Vault backup saved to /home/ann/b.vault']);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open with the password typed when the save dialog is cancelled', async () => {
    vi.mocked(saveDialog).mockResolvedValue(null);
    const onClose = show();
    await userEvent.type(exportField(), 'b pw');
    await userEvent.click(screen.getByRole('button', { name: /Export Vault Backup/ }));
    expect(onClose).not.toHaveBeenCalled();
    expect(exportField()).toHaveValue('b pw');
    expect(screen.getByRole('button', { name: /Export Vault Backup/ })).not.toHaveAttribute('aria-disabled');
    expect(toasts()).toEqual([]);
  });

  it('stays open and shows the native text after a wrong backup password', async () => {
    vi.mocked(openDialog).mockResolvedValue('/home/ann/b.vault');
    answer({ import_vault: new Error('Decryption failed: aead::Error') });
    const onClose = show();
    await userEvent.type(importField(), 'wrong');
    await userEvent.click(screen.getByRole('button', { name: /Import Vault Backup/ }));
    expect(toasts().map((t) => t.message)).toEqual(['Failed to import vault backup: Decryption failed: aead::Error']);
    expect(onClose).not.toHaveBeenCalled();
    expect(importField()).toHaveValue('wrong');
  });

  it('makes both buttons busy while an import runs, ignoring a second press', async () => {
    let finish: (path: string | null) => void = () => undefined;
    vi.mocked(openDialog).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    show();
    await userEvent.type(importField(), 'pw');
    await userEvent.click(screen.getByRole('button', { name: /Import Vault Backup/ }));
    expect(screen.getByRole('button', { name: /Importing\.\.\./ })).toHaveAttribute('aria-disabled', 'true');
    const exportButton = screen.getByRole('button', { name: /Export Vault Backup/ });
    expect(exportButton).toHaveAttribute('aria-disabled', 'true');
    await userEvent.click(exportButton);
    expect(saveDialog).not.toHaveBeenCalled();
    finish(null);
    expect(await screen.findByRole('button', { name: /Import Vault Backup/ })).not.toHaveAttribute('aria-disabled');
  });

  it('masks the fields until their eye button is pressed, with password managers kept out', async () => {
    show();
    expect(exportField()).toHaveAttribute('type', 'password');
    expect(exportField()).toHaveAttribute('autocomplete', 'off');
    expect(exportField()).toHaveAttribute('data-form-type', 'other');
    await userEvent.click(screen.getAllByRole('button', { name: 'Show password' })[0]);
    expect(exportField()).toHaveAttribute('type', 'text');
    expect(importField()).toHaveAttribute('type', 'password');
  });

  it('closes by the backdrop but not by a click inside the panel', async () => {
    const onClose = show();
    await userEvent.click(screen.getByText('Important Notes'));
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTestId('dialog-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
