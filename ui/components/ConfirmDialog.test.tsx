import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, type ConfirmType } from './ConfirmDialog';

function show(props: Partial<Parameters<typeof ConfirmDialog>[0]> = {}) {
  const onClose = vi.fn();
  const onConfirm = vi.fn();
  render(<ConfirmDialog isOpen title="Sure?" message="Really." onClose={onClose} onConfirm={onConfirm} {...props} />);
  return { onClose, onConfirm };
}

describe('ConfirmDialog', () => {
  it('renders nothing while closed', () => {
    show({ isOpen: false });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('uses its default button texts and confirms', async () => {
    const { onConfirm, onClose } = show();
    await userEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<[ConfirmType, string]>([
    ['danger', 'bg-red-600'],
    ['warning', 'bg-yellow-700'],
    ['info', 'bg-blue-600'],
  ])('a %s dialog colours its confirm button %s', (type, colour) => {
    show({ type });
    expect(screen.getByRole('button', { name: 'Confirm' })).toHaveClass(colour);
  });

  it('while loading makes both buttons busy but still closes by the close button and backdrop', async () => {
    const { onClose, onConfirm } = show({ isLoading: true });
    const confirm = screen.getByRole('button', { name: 'Processing...' });
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    for (const button of [confirm, cancel]) expect(button).toHaveAttribute('aria-disabled', 'true');
    await userEvent.click(confirm);
    await userEvent.click(cancel);
    expect(onConfirm).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    await userEvent.click(screen.getByTestId('dialog-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
