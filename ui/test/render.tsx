import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { NotificationContainer } from '../components/NotificationContainer';
import { useNotificationStore } from '../stores/notificationStore';

export { resetStores } from './testSupport';

export function renderWithToasts(ui: ReactElement) {
  return render(
    <>
      {ui}
      <NotificationContainer />
    </>,
  );
}

export const toasts = () =>
  useNotificationStore.getState().notifications.map(({ type, title, message, duration }) => ({
    type,
    title,
    message,
    duration,
  }));

export const lastToast = () => toasts().at(-1);

// One line per toast as it was raised: "type, shown for ms: title — message".
export const toastLines = () =>
  toasts().map(({ type, title, message, duration }) => `${type}, ${duration} ms: ${title} — ${message}`);
