import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastLines } from '../test/render';
import { answer, resetStores, toasts } from '../test/testSupport';
import { saveDialog } from '../src/ipc/bridge';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';
import { SettingsPage } from './SettingsPage';

vi.mock('../src/ipc/bridge');

// The first render in a fresh worker compiles React's development build
// and the motion library along this screen's paths: a one-time cost of
// seconds on a busy machine, paid here rather than by whichever test runs
// first under its own limit.
beforeAll(() => render(<SettingsPage onBack={() => undefined} />).unmount());

beforeEach(() => {
  resetStores();
  vi.mocked(saveDialog).mockReset();
});

function showPage() {
  const onBack = vi.fn();
  const view = render(<SettingsPage onBack={onBack} />);
  return { onBack, view };
}
const user = () => userEvent.setup();
const toggle = (name: string) => screen.getByRole('switch', { name });
const storedSettings = () => JSON.parse(localStorage.getItem('velloran-vault-settings')!);

describe('General tab', () => {
  it('switches the theme without a toast and stores it', async () => {
    showPage();
    await user().click(screen.getByRole('button', { name: 'Light Mode' }));
    expect(useThemeStore.getState().isDark).toBe(false);
    expect(screen.getByRole('button', { name: 'Dark Mode' })).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem('vault-theme')!)).toEqual({ state: { isDark: false }, version: 0 });
    expect(toasts()).toEqual([]);
  });

  it('flips the notification switch silently', async () => {
    showPage();
    await user().click(toggle('System Notifications'));
    expect(useSettingsStore.getState().notificationsEnabled).toBe(false);
    expect(toggle('System Notifications')).toHaveAttribute('aria-checked', 'false');
    expect(toasts()).toEqual([]);
  });

  it('stores a chosen delay and names it in minutes, also when switching back on', async () => {
    const u = user();
    showPage();
    await u.click(screen.getByRole('button', { name: '15 minutes' }));
    await u.click(screen.getByRole('option', { name: '1 hour' }));
    expect(useSettingsStore.getState().autoLockMinutes).toBe(60);
    expect(storedSettings().state.autoLockMinutes).toBe(60);

    await u.click(toggle('Automatic Lock'));
    expect(screen.queryByText('Lock after:')).toBeNull();
    await u.click(toggle('Automatic Lock'));
    expect(screen.getByRole('button', { name: '1 hour' })).toBeInTheDocument();
    expect(toasts()).toEqual([
      {
        type: 'info',
        title: 'Auto-Lock Updated',
        message: 'Vault will now lock after 60 minutes of inactivity',
        duration: 3000,
      },
      { type: 'info', title: 'Auto-Lock Disabled', message: 'Auto-lock has been disabled', duration: 3000 },
      {
        type: 'info',
        title: 'Auto-Lock Enabled',
        message: 'Vault will lock after 60 minutes of inactivity',
        duration: 3000,
      },
    ]);
  });

  it('shows the placeholder for a stored delay that is none of the choices', () => {
    useSettingsStore.setState({ autoLockMinutes: 7 });
    showPage();
    expect(screen.getByRole('button', { name: 'Select an option' })).toBeInTheDocument();
  });
});

describe('Security tab', () => {
  it('warns when self-destruct goes on and informs when it goes off', async () => {
    const u = user();
    showPage();
    await u.click(screen.getByRole('tab', { name: 'Security' }));
    await u.click(toggle('Self-Destruct Protection'));
    expect(useSettingsStore.getState().selfDestructEnabled).toBe(true);
    await u.click(toggle('Self-Destruct Protection'));
    expect(toastLines()).toEqual([
      'warning, 4000 ms: Self-Destruct Enabled — Vault will be deleted after 5 failed password attempts',
      'info, 4000 ms: Self-Destruct Disabled — Self-destruct protection has been disabled',
    ]);
  });

  it('signs out locally and says so', async () => {
    const u = user();
    useVaultStore.setState({ isAuthenticated: true, isFirstTime: false });
    showPage();
    await u.click(screen.getByRole('tab', { name: 'Security' }));
    await u.click(screen.getByRole('button', { name: 'Sign Out' }));
    expect(useVaultStore.getState()).toMatchObject({ isAuthenticated: false, isFirstTime: false });
    expect(toasts()).toEqual([
      { type: 'info', title: 'Logged Out', message: 'You have been logged out successfully.', duration: 3000 },
    ]);
  });
});

describe('Backup tab', () => {
  it('empties only the export field after a successful export', async () => {
    const u = user();
    vi.mocked(saveDialog).mockResolvedValue('/tmp/x.vault');
    answer({ export_vault: 'ok' });
    showPage();
    await u.click(screen.getByRole('tab', { name: 'Backup' }));
    expect(screen.getByTestId('backup-info')).toHaveTextContent('Your vault contains 0 items.');
    await u.type(screen.getByPlaceholderText('Enter password to encrypt backup'), 'e');
    await u.type(screen.getByPlaceholderText('Enter password to decrypt backup'), 'i');
    await u.click(screen.getByRole('button', { name: /Export Vault Backup/ }));
    expect(screen.getByPlaceholderText('Enter password to encrypt backup')).toHaveValue('');
    expect(screen.getByPlaceholderText('Enter password to decrypt backup')).toHaveValue('i');
    expect(toasts().map((t) => t.title)).toEqual(['Backup exported']);
  });

  it('keeps typed passwords across tab changes', async () => {
    const u = user();
    showPage();
    await u.click(screen.getByRole('tab', { name: 'Backup' }));
    await u.type(screen.getByPlaceholderText('Enter password to encrypt backup'), 'kept');
    await u.click(screen.getByRole('tab', { name: 'About' }));
    expect(screen.getByText('Version 0.1.0')).toBeInTheDocument();
    await u.click(screen.getByRole('tab', { name: 'Backup' }));
    expect(screen.getByPlaceholderText('Enter password to encrypt backup')).toHaveValue('kept');
  });

  it('calls back when the back button is pressed', async () => {
    const { onBack } = showPage();
    await user().click(screen.getByRole('button', { name: 'Back' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});
