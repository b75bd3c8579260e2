import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../src/ipc/bridge';
import { useSettingsStore } from '../stores/settingsStore';
import { useVaultStore } from '../stores/vaultStore';
import userEvent from '@testing-library/user-event';
import { lastToast, renderWithToasts, resetStores, toasts } from '../test/render';
import { LoginScreen } from './LoginScreen';

vi.mock('../src/ipc/bridge');
const invokeMock = vi.mocked(invoke);

// The native side: a vault that opens only with `right`, and a self-destruct
// that succeeds unless told otherwise.
let selfDestructFails = false;
function nativeVault(right: string) {
  invokeMock.mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
    switch (cmd) {
      case 'initialize_vault':
        if (args?.masterPassword === right) return 'Vault unlocked successfully';
        throw 'Invalid master password';
      case 'self_destruct_vault':
        if (selfDestructFails) throw 'Permission denied (os error 13)';
        return 'Vault destroyed';
      case 'get_all_items':
        return [];
      case 'get_vault_stats':
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  });
}

const field = () => screen.getByPlaceholderText('Enter master password') as HTMLInputElement;
const submitButton = () => screen.getByRole('button', { name: /Unlock/ });
// The lines under the field, apart from the toasts that repeat their words.
const formText = (text: string | RegExp) => within(field().form!).queryByText(text);
const unlockCalls = () => invokeMock.mock.calls.filter(([c]) => c === 'initialize_vault').map(([, a]) => a);

async function tryPassword(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {
    fireEvent.submit(field().form!);
  });
}

// The first render in a fresh worker compiles React's development build
// and the motion library along this screen's paths: a one-time cost of
// seconds on a busy machine, paid here rather than by whichever test runs
// first under its own limit.
beforeAll(() => render(<LoginScreen />).unmount());

beforeEach(() => {
  resetStores();
  useVaultStore.setState({ isFirstTime: false });
  invokeMock.mockReset();
  selfDestructFails = false;
  nativeVault('correct horse');
});
afterEach(() => vi.useRealTimers());

// A lock-out runs thirty one-second ticks, each one a render of the screen,
// on top of up to ten attempts: many times the work of a single attempt.
const lockout = { timeout: 30_000 };

describe('LoginScreen submit', () => {
  it.each([
    ['empty', ''],
    ['only spaces', '   '],
  ])('keeps Unlock disabled for a password that is %s: Enter sends nothing and shows nothing', async (_, text) => {
    renderWithToasts(<LoginScreen />);
    const user = userEvent.setup();
    if (text) await user.type(field(), text);
    expect(submitButton()).toBeDisabled();
    await user.type(field(), '{Enter}');
    expect(invokeMock).not.toHaveBeenCalled();
    expect(toasts()).toEqual([]);
  });

  it('sends the password with its spaces and opens the vault', async () => {
    nativeVault('  correct horse ');
    renderWithToasts(<LoginScreen />);
    await tryPassword('  correct horse ');
    expect(unlockCalls()).toEqual([{ masterPassword: '  correct horse ' }]);
    expect(useVaultStore.getState().isAuthenticated).toBe(true);
    expect(lastToast()).toMatchObject({
      type: 'success',
      title: 'Vault unlocked',
      message: 'Welcome back to your secure vault',
    });
  });

  it('shows the spinner and blocks the form while the request runs', async () => {
    let finish: (v: unknown) => void = () => {};
    invokeMock.mockImplementation((cmd: string) =>
      cmd === 'initialize_vault'
        ? (new Promise<unknown>((r) => (finish = r)) as Promise<never>)
        : Promise.resolve([] as never),
    );
    renderWithToasts(<LoginScreen />);
    fireEvent.change(field(), { target: { value: 'pw' } });
    fireEvent.submit(field().form!);
    expect(await screen.findByText('Unlocking...')).toBeInTheDocument();
    expect(field()).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Show password' })).toBeDisabled();
    expect(submitButton()).toBeDisabled();
    await act(async () => finish('Vault unlocked successfully'));
  });

  it('toggles the password between hidden and shown', () => {
    renderWithToasts(<LoginScreen />);
    expect(field().type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: 'Show password' }));
    expect(field().type).toBe('text');
    fireEvent.click(screen.getByRole('button', { name: 'Hide password' }));
    expect(field().type).toBe('password');
  });
});

describe('LoginScreen attempt limit', () => {
  it('counts down four failures, then locks for 30 seconds and gives five new attempts', lockout, async () => {
    vi.useFakeTimers();
    renderWithToasts(<LoginScreen />);
    for (const left of [4, 3, 2, 1]) {
      await tryPassword('wrong');
      expect(lastToast()).toEqual({
        type: 'error',
        title: 'Invalid password',
        message: `Incorrect password. ${left} attempts remaining`,
        duration: 5000,
      });
      expect(formText(`${left} attempts remaining`)).toBeInTheDocument();
      expect(field().value).toBe('wrong');
    }

    await tryPassword('wrong');
    expect(lastToast()).toMatchObject({
      title: 'Account locked',
      message: 'Too many failed attempts. Locked for 30 seconds',
    });
    expect(formText('Account locked for 30 seconds')).toBeInTheDocument();
    expect(formText(/attempts remaining/)).toBeNull();
    expect(field()).toBeDisabled();
    expect(submitButton()).toBeDisabled();
    expect(invokeMock.mock.calls.some(([c]) => c === 'self_destruct_vault')).toBe(false);

    await act(async () => vi.advanceTimersByTime(1000));
    expect(formText('Account locked for 29 seconds')).toBeInTheDocument();
    for (let i = 0; i < 29; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(formText(/Account locked for/)).toBeNull();
    expect(field()).toBeEnabled();

    // Five fresh attempts: the next failure reports four left.
    await tryPassword('wrong again');
    expect(lastToast()?.message).toBe('Incorrect password. 4 attempts remaining');
    expect(unlockCalls()).toHaveLength(6);
  });

  it('counts every rejection, whatever its text', async () => {
    invokeMock.mockRejectedValue('Failed to get app data directory');
    renderWithToasts(<LoginScreen />);
    await tryPassword('anything');
    expect(lastToast()?.title).toBe('Invalid password');
  });

  it('starts again from five attempts each time it is shown', async () => {
    const first = renderWithToasts(<LoginScreen />);
    for (let i = 0; i < 3; i++) await tryPassword('wrong');
    first.unmount();
    renderWithToasts(<LoginScreen />);
    expect(formText(/attempts remaining/)).toBeNull();
    await tryPassword('wrong');
    expect(lastToast()?.message).toBe('Incorrect password. 4 attempts remaining');
  });
});

describe('LoginScreen self-destruct', () => {
  beforeEach(() => useSettingsStore.setState({ selfDestructEnabled: true }));

  it('destroys the vault at the fifth failure and hands over to the wizard', async () => {
    renderWithToasts(<LoginScreen />);
    for (let i = 0; i < 4; i++) await tryPassword('wrong');
    expect(invokeMock.mock.calls.some(([c]) => c === 'self_destruct_vault')).toBe(false);
    await tryPassword('wrong');
    expect(invokeMock.mock.calls.filter(([c]) => c === 'self_destruct_vault')).toEqual([['self_destruct_vault', {}]]);
    expect(lastToast()).toEqual({
      type: 'error',
      title: 'Vault Self-Destructed',
      message: 'Too many failed attempts. Vault has been permanently deleted for security.',
      duration: 10000,
    });
    expect(useVaultStore.getState().isFirstTime).toBe(true);
    expect(field().value).toBe('');
    expect(formText('Account locked for 30 seconds')).toBeNull();
  });

  it(
    'after a failed destruction locks for 30 seconds, then tries it again at the fifth new failure',
    lockout,
    async () => {
      vi.useFakeTimers();
      selfDestructFails = true;
      const destructCalls = () => invokeMock.mock.calls.filter(([c]) => c === 'self_destruct_vault');
      renderWithToasts(<LoginScreen />);
      for (let i = 0; i < 5; i++) await tryPassword('wrong');
      expect(toasts().slice(-2)).toEqual([
        {
          type: 'error',
          title: 'Self-destruct failed',
          message: 'Failed to delete vault. Please contact support.',
          duration: 10000,
        },
        {
          type: 'error',
          title: 'Account locked',
          message: 'Too many failed attempts. Locked for 30 seconds',
          duration: 5000,
        },
      ]);
      expect(formText('Account locked for 30 seconds')).toBeInTheDocument();
      expect(field()).toBeDisabled();
      await tryPassword('wrong');
      expect(unlockCalls()).toHaveLength(5);

      for (let i = 0; i < 30; i++) await act(async () => vi.advanceTimersByTime(1000));
      expect(field()).toBeEnabled();
      await tryPassword('wrong');
      expect(lastToast()?.message).toBe('Incorrect password. 4 attempts remaining');
      for (let i = 0; i < 4; i++) await tryPassword('wrong');
      expect(destructCalls()).toHaveLength(2);
      expect(useVaultStore.getState().isFirstTime).toBe(false);
    },
  );
});
