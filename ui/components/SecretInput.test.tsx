import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { LoginScreen } from '../screens/LoginScreen';
import { SetupWizard } from '../screens/SetupWizard';
import { useVaultStore } from '../stores/vaultStore';
import { AddItemModal } from './AddItemModal';
import { BackupModal } from './BackupModal';
import { SecretInput } from './SecretInput';
import { answer, resetStores } from '../test/testSupport';

vi.mock('../src/ipc/bridge', () => ({ invoke: vi.fn(), saveDialog: vi.fn(), openDialog: vi.fn() }));

beforeEach(() => resetStores());

// A stylesheet can test attributes (input[value^="a"] { background: url(...) })
// but not what the box holds; typed secrets must never reach the attribute.
function attributesHolding(secret: string) {
  return [...document.querySelectorAll('input')].filter((input) =>
    [...input.attributes].some((attribute) => attribute.value.includes(secret)),
  );
}

const secret = 'Tr0ub4dor&3';

describe('secret boxes keep what is typed out of their attributes', () => {
  it.each([
    [
      'unlock',
      async () => {
        useVaultStore.setState({ isFirstTime: false });
        render(<LoginScreen />);
        return ['Enter master password'];
      },
    ],
    [
      'first-run setup',
      async () => {
        render(<SetupWizard />);
        await userEvent.click(screen.getByRole('button', { name: 'Get Started' }));
        return ['Enter your master password', 'Confirm your master password'];
      },
    ],
    [
      'backup export and import',
      async () => {
        render(<BackupModal onClose={vi.fn()} />);
        return ['Enter password to encrypt backup', 'Enter password to decrypt backup'];
      },
    ],
    [
      'new password item',
      async () => {
        render(<AddItemModal onClose={vi.fn()} />);
        await userEvent.click(screen.getByRole('tab', { name: 'Password' }));
        return ['Enter password'];
      },
    ],
  ])('%s', { timeout: 30_000 }, async (_, open) => {
    for (const placeholder of await open()) {
      const box = screen.getByPlaceholderText(placeholder) as HTMLInputElement;
      await userEvent.type(box, secret);
      expect(box).toHaveValue(secret);
    }
    // Shown as text, the box is still no attribute source.
    for (const toggle of screen.queryAllByRole('button', { name: /^Show/ })) await userEvent.click(toggle);
    expect(attributesHolding(secret)).toEqual([]);
    expect(attributesHolding('Tr0')).toEqual([]);
  });

  it('a generated password fills the box without an attribute', async () => {
    answer({ generate_password: 'Gen3rated!Pass99' });
    render(<AddItemModal onClose={vi.fn()} />);
    await userEvent.click(screen.getByRole('tab', { name: 'Password' }));
    await userEvent.click(screen.getByRole('button', { name: 'Generate password' }));
    expect(screen.getByPlaceholderText('Enter password')).toHaveValue('Gen3rated!Pass99');
    expect(attributesHolding('Gen3rated')).toEqual([]);
  });

  it('the password box holds its text again when its tab comes back', async () => {
    render(<AddItemModal onClose={vi.fn()} />);
    await userEvent.click(screen.getByRole('tab', { name: 'Password' }));
    await userEvent.type(screen.getByPlaceholderText('Enter password'), secret);
    await userEvent.click(screen.getByRole('tab', { name: 'Secure Note' }));
    await userEvent.click(screen.getByRole('tab', { name: 'Password' }));
    expect(screen.getByPlaceholderText('Enter password')).toHaveValue(secret);
    expect(attributesHolding(secret)).toEqual([]);
  });
});

// The owner still decides what the box holds: it can fill and clear it.
function Owner() {
  const [value, setValue] = useState('');
  return (
    <>
      <SecretInput
        placeholder="secret"
        value={value}
        onChange={setValue}
        shown={false}
        onToggleShown={() => undefined}
        toggleLabels={{ show: 'Show', hide: 'Hide' }}
        toggleClassName=""
        eyeSize={16}
      />
      <output>{value}</output>
      <button onClick={() => setValue('')}>clear</button>
      <button onClick={() => setValue('preset')}>preset</button>
    </>
  );
}

describe('SecretInput', () => {
  it('reports typing to its owner and shows what the owner sets', async () => {
    render(<Owner />);
    const box = screen.getByPlaceholderText('secret') as HTMLInputElement;
    await userEvent.type(box, 'abc');
    expect(screen.getByRole('status')).toHaveTextContent('abc');
    await userEvent.click(screen.getByRole('button', { name: 'clear' }));
    expect(box).toHaveValue('');
    await userEvent.click(screen.getByRole('button', { name: 'preset' }));
    expect(box).toHaveValue('preset');
    await userEvent.type(box, '!');
    expect(screen.getByRole('status')).toHaveTextContent('preset!');
    expect(box.hasAttribute('value')).toBe(false);
  });
});
