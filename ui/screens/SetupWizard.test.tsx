import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../src/ipc/bridge';
import { useVaultStore } from '../stores/vaultStore';
import { lastToast, renderWithToasts, resetStores } from '../test/render';
import { getPasswordStrength, SetupWizard, STRENGTH_LEVELS } from './SetupWizard';

vi.mock('../src/ipc/bridge');
const invokeMock = vi.mocked(invoke);

const button = (name: string) => screen.getByRole('button', { name });
const masterField = () => screen.getByLabelText('Master Password') as HTMLInputElement;
const confirmField = () => screen.getByLabelText('Confirm Password') as HTMLInputElement;

// Step changes wait for the leaving step's exit animation.
async function press(name: string) {
  fireEvent.click(button(name));
  await act(async () => {});
}
async function toPasswordStep() {
  await press('Get Started');
  await screen.findByText('Create Master Password');
}
function type(password: string, confirmation: string) {
  fireEvent.change(masterField(), { target: { value: password } });
  fireEvent.change(confirmField(), { target: { value: confirmation } });
}

// The first render in a fresh worker compiles React's development build
// and the motion library along the wizard's first two steps: a one-time cost of
// seconds on a busy machine, paid here rather than by whichever test runs
// first under its own limit.
beforeAll(async () => {
  renderWithToasts(<SetupWizard />);
  await toPasswordStep();
  cleanup();
});

beforeEach(() => {
  resetStores();
  invokeMock.mockReset();
});

describe('getPasswordStrength', () => {
  it.each([
    ['a single character', 'a', 1],
    ['eight lower-case letters', 'abcdefgh', 2],
    ['upper, lower, digit and punctuation', 'Aa1!', 4],
    ['the same followed by four letters', 'Aa1!bcde', 5],
    ['a letter outside A-Z counting as other', 'é', 1],
    ['spaces only, eight of them', '        ', 2],
    ['the empty text', '', 0],
  ])('%s scores %s', (_, text, score) => {
    expect(getPasswordStrength(text)).toBe(score);
  });

  it('labels every non-zero score', () => {
    expect([1, 2, 3, 4, 5].map((s) => STRENGTH_LEVELS[s].label)).toEqual([
      'Very Weak',
      'Weak',
      'Fair',
      'Good',
      'Strong',
    ]);
  });
});

describe('SetupWizard password step', () => {
  it.each([
    ['seven characters, matching', 'abcdefg', 'abcdefg', false],
    ['eight characters, matching, weak', 'abcdefgh', 'abcdefgh', true],
    ['eight characters, not matching', 'abcdefgh', 'abcdefgX', false],
    ['eight characters, confirmation empty', 'abcdefgh', '', false],
  ])('Continue with %s is enabled: %s', async (_, password, confirmation, enabled) => {
    renderWithToasts(<SetupWizard />);
    await toPasswordStep();
    type(password, confirmation);
    expect(button('Continue').hasAttribute('disabled')).toBe(!enabled);
  });

  it('shows the strength meter and the match line only while their fields hold text', async () => {
    renderWithToasts(<SetupWizard />);
    await toPasswordStep();
    expect(screen.queryByText(/^Strength:/)).toBeNull();
    expect(screen.queryByText(/Passwords (do not )?match/)).toBeNull();

    type('Aa1!', 'A');
    expect(screen.getByText('Strength: Good')).toBeInTheDocument();
    const bars = screen.getByTestId('strength-meter').querySelectorAll('.rounded-full');
    expect([...bars].map((b) => b.classList.contains('bg-blue-500'))).toEqual([true, true, true, true, false]);
    expect(screen.getByText('Passwords do not match')).toBeInTheDocument();

    type('Aa1!', 'Aa1!');
    expect(screen.getByText('Passwords match')).toBeInTheDocument();
  });

  it('marks both fields so that nothing offers to fill or save them', async () => {
    renderWithToasts(<SetupWizard />);
    await toPasswordStep();
    for (const f of [masterField(), confirmField()]) {
      expect(f).toHaveAttribute('type', 'password');
      expect(f).toHaveAttribute('autocomplete', 'off');
      expect(f).toHaveAttribute('spellcheck', 'false');
      expect(f).toHaveAttribute('data-form-type', 'other');
    }
    fireEvent.click(button('Show master password'));
    expect(masterField()).toHaveAttribute('type', 'text');
    expect(confirmField()).toHaveAttribute('type', 'password');
  });

  it('keeps both fields while moving back and forth between the steps', async () => {
    renderWithToasts(<SetupWizard />);
    await toPasswordStep();
    type('longenough', 'longenough');
    await press('Back');
    await screen.findByText('Welcome to Velloran Vault');
    await toPasswordStep();
    expect(masterField().value).toBe('longenough');
    await press('Continue');
    await screen.findByText('Ready to Secure Your Data');
    await press('Back');
    await screen.findByText('Create Master Password');
    expect(confirmField().value).toBe('longenough');
  });
});

describe('SetupWizard confirm step', () => {
  async function toConfirmStep(password: string) {
    renderWithToasts(<SetupWizard />);
    await toPasswordStep();
    type(password, password);
    await press('Continue');
    await screen.findByText('Ready to Secure Your Data');
  }

  it('names the key derivation the vault really uses', async () => {
    await toConfirmStep('longenough');
    for (const line of [
      'AES-256 encryption enabled',
      'PBKDF2-SHA256 key derivation',
      'Zero-knowledge architecture',
      'Local database encrypted',
    ]) {
      expect(screen.getByText(line)).toBeInTheDocument();
    }
    expect(screen.queryByText(/Argon2/)).toBeNull();
  });

  it('creates the vault with the password exactly as typed', async () => {
    invokeMock.mockImplementation(async (cmd: string) =>
      cmd === 'initialize_vault' ? 'Vault created successfully' : [],
    );
    await toConfirmStep(' spaced pw ');
    await press('Create Vault');
    expect(invokeMock.mock.calls[0]).toEqual(['initialize_vault', { masterPassword: ' spaced pw ' }]);
    expect(useVaultStore.getState()).toMatchObject({ isAuthenticated: true, isFirstTime: false });
    expect(lastToast()).toMatchObject({
      type: 'success',
      title: 'Vault created successfully',
      message: 'Your secure vault is ready to use',
    });
  });

  it('stays on the confirm step after a failure and lets the user try again', async () => {
    let finish: (v: unknown) => void = () => {};
    invokeMock.mockImplementationOnce(() => new Promise((_, reject) => (finish = reject)) as Promise<never>);
    await toConfirmStep('longenough');
    fireEvent.click(button('Create Vault'));
    const busy = await screen.findByRole('button', { name: 'Creating Vault...' });
    expect(busy).toHaveAttribute('aria-disabled', 'true');
    fireEvent.click(busy);
    await act(async () => finish('Invalid master password'));
    expect(lastToast()).toMatchObject({
      type: 'error',
      title: 'Setup failed',
      message: 'Failed to create vault. Please try again.',
    });
    expect(button('Create Vault')).not.toHaveAttribute('aria-disabled');
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });
});
