import { Database, HardDrive, LogOut, TriangleAlert } from 'lucide-react';
import { useNotificationStore } from '../../stores/notificationStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useVaultStore } from '../../stores/vaultStore';
import { RowButton, SettingRow, StatusBadge, ToggleRow, card, cardHeading } from './SettingsParts';

export function SecurityTab() {
  const selfDestructEnabled = useSettingsStore((s) => s.selfDestructEnabled);
  const setSelfDestructEnabled = useSettingsStore((s) => s.setSelfDestructEnabled);
  const addNotification = useNotificationStore((s) => s.addNotification);

  const handleSelfDestructToggle = () => {
    const enabled = !selfDestructEnabled;
    setSelfDestructEnabled(enabled);
    addNotification(
      enabled
        ? {
            type: 'warning',
            title: 'Self-Destruct Enabled',
            message: 'Vault will be deleted after 5 failed password attempts',
            duration: 4000,
          }
        : {
            type: 'info',
            title: 'Self-Destruct Disabled',
            message: 'Self-destruct protection has been disabled',
            duration: 4000,
          },
    );
  };

  const handleLogout = () => {
    useVaultStore.getState().logout();
    addNotification({
      type: 'info',
      title: 'Logged Out',
      message: 'You have been logged out successfully.',
      duration: 3000,
    });
  };

  return (
    <div className="space-y-6">
      <div className={card}>
        <h3 className={cardHeading}>Data Protection</h3>
        <div className="space-y-4">
          <SettingRow
            icon={<Database size={20} className="text-purple-400" />}
            title="Encryption Level"
            text="AES-256-GCM encryption (highest available)"
            control={<StatusBadge text="Active" />}
          />
          <SettingRow
            icon={<HardDrive size={20} className="text-orange-400" />}
            title="Local Storage Only"
            text="All data stored locally on your device"
            control={<StatusBadge text="Enabled" />}
          />
        </div>
      </div>
      <div className="p-6 rounded-xl border bg-red-50 border-red-200 dark:bg-red-900/10 dark:border-red-500/30">
        <h3 className={cardHeading}>Advanced Security</h3>
        <ToggleRow
          icon={<TriangleAlert size={20} className="text-red-600 dark:text-red-400" />}
          title="Self-Destruct Protection"
          text={
            <>
              <p>Automatically delete vault after 5 failed password attempts</p>
              {/* The sign and its emoji selector sit in separate runs: the web view draws the pair,
                  shaped together from a downloaded font, as a missing glyph. The text is unchanged. */}
              <p className="text-xs mt-1 text-red-700 dark:text-red-300">
                <span>⚠</span>
                {'\uFE0F'} This action cannot be undone
              </p>
            </>
          }
          on={selfDestructEnabled}
          onColor="bg-red-600"
          onClick={handleSelfDestructToggle}
        />
      </div>
      <div className={card}>
        <h3 className={cardHeading}>Account Actions</h3>
        <SettingRow
          icon={<LogOut size={20} className="text-red-400" />}
          title="Sign Out"
          text="Lock your vault and return to login screen"
          control={
            <RowButton colours="bg-red-600 hover:bg-red-700 text-white" onClick={handleLogout}>
              Sign Out
            </RowButton>
          }
        />
      </div>
    </div>
  );
}
