import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';
import { resetStores } from '../test/render';
import { App } from './App';
import { appWindow, invoke } from './ipc/bridge';

vi.mock('./ipc/bridge');
// The open-vault pages stand in as bare buttons: only the switching is App's.
vi.mock('../screens/Dashboard', () => ({
  Dashboard: ({ onNavigateToSettings }: { onNavigateToSettings: () => void }) => (
    <button onClick={onNavigateToSettings}>dashboard page</button>
  ),
}));
vi.mock('../screens/SettingsPage', () => ({
  SettingsPage: ({ onBack }: { onBack: () => void }) => <button onClick={onBack}>settings page</button>,
}));
const invokeMock = vi.mocked(invoke);

let answerExists: (exists: boolean) => void = () => {};
beforeEach(() => {
  resetStores();
  vi.mocked(appWindow.isMaximized).mockResolvedValue(false);
  invokeMock.mockImplementation(async (cmd: string) => {
    if (cmd === 'check_vault_exists') return new Promise((r) => (answerExists = r));
    if (cmd === 'initialize_vault') return 'Vault unlocked successfully';
    return cmd === 'get_all_items' ? [] : null;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

const wizardShows = () => screen.queryByText('Welcome to Velloran Vault') !== null;
const unlockShows = () => screen.queryByText('Unlock your secure vault') !== null;

async function unlock() {
  await act(async () => useVaultStore.getState().initializeVault('pw'));
}

describe('App', () => {
  it('shows the wizard until the check answers that a vault exists, then the unlock screen', async () => {
    render(<App />);
    expect(wizardShows()).toBe(true);
    expect(invokeMock.mock.calls.filter(([c]) => c === 'check_vault_exists').length).toBeGreaterThan(0);
    await act(async () => answerExists(true));
    expect(wizardShows()).toBe(false);
    expect(unlockShows()).toBe(true);
  });

  it('keeps the wizard when the check fails', async () => {
    invokeMock.mockRejectedValue('Failed to get app data directory');
    render(<App />);
    await act(async () => {});
    expect(wizardShows()).toBe(true);
  });

  it('returns to the page that showed before signing out', async () => {
    render(<App />);
    await act(async () => answerExists(true));
    await unlock();
    fireEvent.click(screen.getByText('dashboard page'));
    expect(screen.getByText('settings page')).toBeInTheDocument();
    act(() => useVaultStore.getState().logout());
    expect(unlockShows()).toBe(true);
    await unlock();
    expect(screen.getByText('settings page')).toBeInTheDocument();
    fireEvent.click(screen.getByText('settings page'));
    expect(screen.getByText('dashboard page')).toBeInTheDocument();
  });

  it('puts the class dark on the root element with the theme', () => {
    const { container } = render(<App />);
    expect(document.documentElement).toHaveClass('dark');
    expect(container.firstChild).toHaveClass('w-full', 'h-screen', 'dark');
    act(() => useThemeStore.getState().toggleTheme());
    expect(document.documentElement).not.toHaveClass('dark');
    expect(container.firstChild).not.toHaveClass('dark');
  });

  it('locks an open vault after the stored delay and not while signed out', async () => {
    vi.useFakeTimers();
    useSettingsStore.setState({ autoLockMinutes: 5 });
    render(<App />);
    await act(async () => answerExists(true));
    act(() => vi.advanceTimersByTime(10 * 60 * 1000));
    expect(unlockShows()).toBe(true);
    await unlock();
    act(() => vi.advanceTimersByTime(5 * 60 * 1000));
    expect(useVaultStore.getState().isAuthenticated).toBe(false);
    expect(unlockShows()).toBe(true);
  });

  it('does not lock when auto-lock is switched off', async () => {
    vi.useFakeTimers();
    useSettingsStore.setState({ autoLockEnabled: false, autoLockMinutes: 5 });
    render(<App />);
    await act(async () => answerExists(true));
    await unlock();
    act(() => vi.advanceTimersByTime(60 * 60 * 1000));
    expect(useVaultStore.getState().isAuthenticated).toBe(true);
  });
});
