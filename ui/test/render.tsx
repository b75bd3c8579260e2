import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { NotificationContainer } from '../components/NotificationContainer';
import { useNotificationStore } from '../stores/notificationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';

const pristine = {
  vault: useVaultStore.getState(),
  settings: useSettingsStore.getState(),
  theme: useThemeStore.getState(),
};

// Every screen test starts from freshly loaded stores and empty storage.
export function resetStores() {
  localStorage.clear();
  useVaultStore.setState(pristine.vault, true);
  useSettingsStore.setState(pristine.settings, true);
  useThemeStore.setState(pristine.theme, true);
  useNotificationStore.setState({ notifications: [] });
}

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
