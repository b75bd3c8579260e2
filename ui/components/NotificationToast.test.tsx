import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useNotificationStore, type NotificationType } from '../stores/notificationStore';
import { useThemeStore } from '../stores/themeStore';
import { resetStores } from '../test/render';
import { NotificationContainer } from './NotificationContainer';

const add = (type: string, title: string) =>
  act(() => useNotificationStore.getState().addNotification({ type: type as NotificationType, title, message: `${title} text` }));

const toastOf = (title: string) => screen.getByText(title).closest('.rounded-xl') as HTMLElement;

beforeEach(resetStores);

describe('NotificationToast', () => {
  it.each([
    ['success', 'lucide-circle-check-big', 'bg-green-500/20', 'bg-green-50'],
    ['error', 'lucide-circle-x', 'bg-red-500/20', 'bg-red-50'],
    ['warning', 'lucide-triangle-alert', 'bg-yellow-500/20', 'bg-yellow-50'],
    ['info', 'lucide-info', 'bg-blue-500/20', 'bg-blue-50'],
    ['surprise', 'lucide-info', 'bg-blue-500/20', 'bg-blue-50'],
    ['toString', 'lucide-info', 'bg-blue-500/20', 'bg-blue-50'],
  ])('a %s toast has its icon and colours in both themes', (type, icon, dark, light) => {
    render(<NotificationContainer />);
    add(type, 'Heads up');
    expect(toastOf('Heads up').querySelector(`svg.${icon}`)).not.toBeNull();
    expect(toastOf('Heads up')).toHaveClass(dark);
    act(() => useThemeStore.getState().setTheme(false));
    expect(toastOf('Heads up')).toHaveClass(light);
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
