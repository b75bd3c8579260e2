import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useNotificationStore, type NotificationType } from '../stores/notificationStore';
import { resetStores } from '../test/render';
import { NotificationContainer } from './NotificationContainer';

const add = (type: string, title: string) =>
  act(() => useNotificationStore.getState().addNotification({ type: type as NotificationType, title, message: `${title} text` }));

const toastOf = (title: string) => screen.getByText(title).closest('.rounded-xl') as HTMLElement;

beforeEach(resetStores);

describe('NotificationToast', () => {
  it.each([
    ['success', 'lucide-circle-check-big', 'dark:bg-green-950/80', 'bg-green-50'],
    ['error', 'lucide-circle-x', 'dark:bg-red-950/80', 'bg-red-50'],
    ['warning', 'lucide-triangle-alert', 'dark:bg-yellow-950/80', 'bg-yellow-50'],
    ['info', 'lucide-info', 'dark:bg-blue-950/80', 'bg-blue-50'],
    ['surprise', 'lucide-info', 'dark:bg-blue-950/80', 'bg-blue-50'],
    ['toString', 'lucide-info', 'dark:bg-blue-950/80', 'bg-blue-50'],
  ])('a %s toast has its icon and colours in both themes', (type, icon, dark, light) => {
    render(<NotificationContainer />);
    add(type, 'Heads up');
    expect(toastOf('Heads up').querySelector(`svg.${icon}`)).not.toBeNull();
    expect(toastOf('Heads up')).toHaveClass(dark, light);
  });

  it('stacks toasts oldest first and closes only the one pressed', () => {
    render(<NotificationContainer />);
    add('info', 'First');
    add('error', 'Second');
    add('success', 'Third');
    expect(screen.getAllByText(/^(First|Second|Third)$/).map((e) => e.textContent)).toEqual(['First', 'Second', 'Third']);
    fireEvent.click(toastOf('Second').querySelector('button')!);
    expect(useNotificationStore.getState().notifications.map((n) => n.title)).toEqual(['First', 'Third']);
  });
});
