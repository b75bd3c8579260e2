import { useEffect, useState } from 'react';
import { NotificationContainer } from '../components/NotificationContainer';
import { TitleBar } from '../components/TitleBar';
import { Dashboard } from '../screens/Dashboard';
import { LoginScreen } from '../screens/LoginScreen';
import { SettingsPage } from '../screens/SettingsPage';
import { SetupWizard } from '../screens/SetupWizard';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import { useAutoLock } from '../stores/useAutoLock';
import { useVaultStore } from '../stores/vaultStore';

type Page = 'dashboard' | 'settings';

export function App() {
  const isAuthenticated = useVaultStore((s) => s.isAuthenticated);
  const isFirstTime = useVaultStore((s) => s.isFirstTime);
  const checkVaultExists = useVaultStore((s) => s.checkVaultExists);
  const isDark = useThemeStore((s) => s.isDark);
  const autoLockEnabled = useSettingsStore((s) => s.autoLockEnabled);
  const autoLockMinutes = useSettingsStore((s) => s.autoLockMinutes);
  // Kept across sign-outs, so the next unlock returns to the same page.
  const [page, setPage] = useState<Page>('dashboard');

  useAutoLock({ enabled: isAuthenticated && autoLockEnabled, timeoutMinutes: autoLockMinutes });

  useEffect(() => {
    void checkVaultExists();
  }, [checkVaultExists]);

  // The root class carries the theme: the stylesheet's role colours, every
  // `dark:` class and the scrollbars follow it, portalled dialogs included.
  useEffect(() => {
    document.documentElement.classList.toggle('dark', isDark);
  }, [isDark]);

  let screen;
  if (isAuthenticated) {
    screen =
      page === 'dashboard' ? (
        <Dashboard onNavigateToSettings={() => setPage('settings')} />
      ) : (
        <SettingsPage onBack={() => setPage('dashboard')} />
      );
  } else {
    screen = isFirstTime ? <SetupWizard /> : <LoginScreen />;
  }

  return (
    <div className={`w-full h-screen transition-colors duration-300${isDark ? ' dark' : ''}`}>
      <TitleBar />
      {/* What scrolls into view (a control taking the focus) stops clear of the title bar and of the
          window's bottom edge, its focus ring included. */}
      <div className="under-dialogs h-screen overflow-auto scroll-pt-14 scroll-pb-2">{screen}</div>
      <NotificationContainer />
    </div>
  );
}
