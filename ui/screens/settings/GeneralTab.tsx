import { Bell, Clock, Moon, Sun } from 'lucide-react';
import { Dropdown } from '../../components/Dropdown';
import { useNotificationStore } from '../../stores/notificationStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useThemeStore } from '../../stores/themeStore';
import { RowButton, SettingRow, ToggleRow, card, cardHeading } from './SettingsParts';

export const autoLockOptions = [
  { value: 5, label: '5 minutes' },
  { value: 15, label: '15 minutes' },
  { value: 30, label: '30 minutes' },
  { value: 60, label: '1 hour' },
  { value: 120, label: '2 hours' },
];

export function GeneralTab() {
  // The theme decides what the theme button offers, not only how it looks.
  const isDark = useThemeStore((s) => s.isDark);
  const toggleTheme = useThemeStore((s) => s.toggleTheme);
  const settings = useSettingsStore();
  const addNotification = useNotificationStore((s) => s.addNotification);

  const handleAutoLockToggle = () => {
    const enabled = !settings.autoLockEnabled;
    settings.setAutoLockEnabled(enabled);
    addNotification(
      enabled
        ? {
            type: 'info',
            title: 'Auto-Lock Enabled',
            message: `Vault will lock after ${settings.autoLockMinutes} minutes of inactivity`,
            duration: 3000,
          }
        : { type: 'info', title: 'Auto-Lock Disabled', message: 'Auto-lock has been disabled', duration: 3000 },
    );
  };

  const handleAutoLockTimeChange = (value: number) => {
    const minutes = Number(value);
    settings.setAutoLockMinutes(minutes);
    addNotification({
      type: 'info',
      title: 'Auto-Lock Updated',
      message: `Vault will now lock after ${minutes} minutes of inactivity`,
      duration: 3000,
    });
  };

  return (
    <div className="space-y-6">
      <div className={card}>
        <h3 className={cardHeading}>Appearance</h3>
        <SettingRow
          icon={isDark ? <Moon size={20} className="text-purple-400" /> : <Sun size={20} className="text-yellow-500" />}
          title="Theme"
          text="Switch between light and dark mode"
          control={
            <RowButton colours="bg-accent hover:bg-accent-strong text-white" onClick={toggleTheme}>
              {isDark ? 'Light Mode' : 'Dark Mode'}
            </RowButton>
          }
        />
      </div>
      <div className={card}>
        <h3 className={cardHeading}>Notifications</h3>
        <ToggleRow
          icon={<Bell size={20} className="text-blue-400" />}
          title="System Notifications"
          text="Show notifications for vault activities"
          on={settings.notificationsEnabled}
          onColor="bg-blue-600"
          onClick={() => settings.setNotificationsEnabled(!settings.notificationsEnabled)}
        />
      </div>
      <div className={card}>
        <h3 className={cardHeading}>Auto-Lock</h3>
        <ToggleRow
          icon={<Clock size={20} className="text-orange-400" />}
          title="Automatic Lock"
          text="Lock vault after period of inactivity"
          on={settings.autoLockEnabled}
          onColor="bg-orange-600"
          onClick={handleAutoLockToggle}
        />
        {settings.autoLockEnabled && (
          <div className="mt-4 ml-8 space-y-2">
            <label className="text-sm font-medium text-ink-faint">Lock after:</label>
            <Dropdown
              options={autoLockOptions}
              value={settings.autoLockMinutes}
              onChange={handleAutoLockTimeChange}
              className="w-full sm:max-w-xs"
            />
          </div>
        )}
      </div>
    </div>
  );
}
