import { motion } from 'framer-motion';
import {
  ArrowLeft,
  Bell,
  Clock,
  Database,
  Download,
  HardDrive,
  Info,
  LogOut,
  Moon,
  Shield,
  Sun,
  TriangleAlert,
  User,
} from 'lucide-react';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { BackupPasswordField } from '../components/BackupPasswordField';
import {
  BackupActionLabel,
  BackupInfoNotice,
  ImportantNotesNotice,
  backupActionClass,
  type BackupAction,
} from '../components/BackupNotices';
import { Dropdown } from '../components/Dropdown';
import { TabButtons, type TabChoice } from '../components/TabButtons';
import { handleExport, handleImport } from '../components/backupFlows';
import { type BackupForm, useBackupForms } from '../components/useBackupForms';
import { useNotificationStore } from '../stores/notificationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';

type SettingsTab = 'general' | 'security' | 'backup' | 'about';

const settingsTabs: TabChoice<SettingsTab>[] = [
  { id: 'general', label: 'General', icon: User },
  { id: 'security', label: 'Security', icon: Shield },
  { id: 'backup', label: 'Backup', icon: Download },
  { id: 'about', label: 'About', icon: Info },
];

export const autoLockOptions = [
  { value: 5, label: '5 minutes' },
  { value: 15, label: '15 minutes' },
  { value: 30, label: '30 minutes' },
  { value: 60, label: '1 hour' },
  { value: 120, label: '2 hours' },
];

const privacyLines = [
  'All data is encrypted locally using AES-256 encryption',
  "Zero data collection - we don't access your information",
  'Fully offline operation - no internet required',
  'Your data never leaves your device',
];

const press = { whileHover: { scale: 1.05 }, whileTap: { scale: 0.95 } };

export function SettingsPage({ onBack }: { onBack: () => void }) {
  const isDark = useThemeStore((s) => s.isDark);
  const toggleTheme = useThemeStore((s) => s.toggleTheme);
  const settings = useSettingsStore();
  const stats = useVaultStore((s) => s.stats);
  const addNotification = useNotificationStore((s) => s.addNotification);

  // The two pages share the shell's scrolling area; each one opens at its
  // top instead of where the other was left.
  const pageRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => pageRef.current?.scrollIntoView?.({ block: 'start' }), []);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>('general');
  const { exporting, importing, busy } = useBackupForms();

  const heading = isDark ? 'text-white' : 'text-gray-800';
  const description = 'text-sm ' + (isDark ? 'text-white/60' : 'text-gray-600');
  const card =
    'p-6 rounded-xl ' +
    (isDark ? 'bg-white/5 border border-white/10' : 'bg-white/20 border border-white/30 shadow-sm');
  const cardHeading = 'text-lg font-semibold mb-4 ' + heading;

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

  const handleSelfDestructToggle = () => {
    const enabled = !settings.selfDestructEnabled;
    settings.setSelfDestructEnabled(enabled);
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
    addNotification({ type: 'info', title: 'Logged Out', message: 'You have been logged out successfully.', duration: 3000 });
  };

  const toggle = (label: string, on: boolean, onColor: string, onClick: () => void) => (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={onClick}
      className={
        'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors duration-200 ' +
        (on ? onColor : isDark ? 'bg-gray-600' : 'bg-gray-300')
      }
    >
      <span
        className={
          'inline-block h-4 w-4 transform rounded-full bg-white transition-transform duration-200 ' +
          (on ? 'translate-x-6' : 'translate-x-1')
        }
      />
    </button>
  );

  const row = (icon: ReactNode, title: string, text: ReactNode, control: ReactNode) => (
    <div className="flex items-center justify-between gap-4">
      <div className="flex items-center space-x-3">
        {icon}
        <div>
          <p className={'font-medium ' + heading}>{title}</p>
          <div className={description}>{text}</div>
        </div>
      </div>
      {control}
    </div>
  );

  const badge = (text: string) => (
    <span
      className={
        'px-3 py-1 rounded-full text-xs font-medium ' +
        (isDark ? 'bg-green-600/20 text-green-400' : 'bg-green-100 text-green-700')
      }
    >
      {text}
    </span>
  );

  const general = (
    <div className="space-y-6">
      <div className={card}>
        <h3 className={cardHeading}>Appearance</h3>
        {row(
          isDark ? <Moon size={20} className="text-purple-400" /> : <Sun size={20} className="text-yellow-500" />,
          'Theme',
          'Switch between light and dark mode',
          <motion.button
            type="button"
            {...press}
            onClick={toggleTheme}
            className={
              'px-4 py-2 rounded-lg font-medium transition-colors duration-200 ' +
              (isDark ? 'bg-purple-600 hover:bg-purple-700 text-white' : 'bg-indigo-600 hover:bg-indigo-700 text-white')
            }
          >
            {isDark ? 'Light Mode' : 'Dark Mode'}
          </motion.button>,
        )}
      </div>
      <div className={card}>
        <h3 className={cardHeading}>Notifications</h3>
        {row(
          <Bell size={20} className="text-blue-400" />,
          'System Notifications',
          'Show notifications for vault activities',
          toggle('System Notifications', settings.notificationsEnabled, 'bg-blue-600', () =>
            settings.setNotificationsEnabled(!settings.notificationsEnabled),
          ),
        )}
      </div>
      <div className={card}>
        <h3 className={cardHeading}>Auto-Lock</h3>
        {row(
          <Clock size={20} className="text-orange-400" />,
          'Automatic Lock',
          'Lock vault after period of inactivity',
          toggle('Automatic Lock', settings.autoLockEnabled, 'bg-orange-600', handleAutoLockToggle),
        )}
        {settings.autoLockEnabled && (
          <div className="mt-4 ml-8 space-y-2">
            <label className={'text-sm font-medium ' + (isDark ? 'text-white/70' : 'text-gray-600')}>Lock after:</label>
            <Dropdown
              options={autoLockOptions}
              value={settings.autoLockMinutes}
              onChange={handleAutoLockTimeChange}
              isDark={isDark}
              className="w-full sm:max-w-xs"
            />
          </div>
        )}
      </div>
    </div>
  );

  const security = (
    <div className="space-y-6">
      <div className={card}>
        <h3 className={cardHeading}>Data Protection</h3>
        <div className="space-y-4">
          {row(
            <Database size={20} className="text-purple-400" />,
            'Encryption Level',
            'AES-256-GCM encryption (highest available)',
            badge('Active'),
          )}
          {row(
            <HardDrive size={20} className="text-orange-400" />,
            'Local Storage Only',
            'All data stored locally on your device',
            badge('Enabled'),
          )}
        </div>
      </div>
      <div
        className={'p-6 rounded-xl border ' + (isDark ? 'bg-red-900/10 border-red-500/30' : 'bg-red-50 border-red-200')}
      >
        <h3 className={cardHeading}>Advanced Security</h3>
        {row(
          <TriangleAlert size={20} className={isDark ? 'text-red-400' : 'text-red-600'} />,
          'Self-Destruct Protection',
          <>
            <p>Automatically delete vault after 5 failed password attempts</p>
            <p className={'text-xs mt-1 ' + (isDark ? 'text-red-300' : 'text-red-600')}>⚠️ This action cannot be undone</p>
          </>,
          toggle('Self-Destruct Protection', settings.selfDestructEnabled, 'bg-red-600', handleSelfDestructToggle),
        )}
      </div>
      <div className={card}>
        <h3 className={cardHeading}>Account Actions</h3>
        {row(
          <LogOut size={20} className="text-red-400" />,
          'Sign Out',
          'Lock your vault and return to login screen',
          <motion.button
            type="button"
            {...press}
            onClick={handleLogout}
            className="px-4 py-2 rounded-lg font-medium transition-colors duration-200 bg-red-600 hover:bg-red-700 text-white"
          >
            Sign Out
          </motion.button>,
        )}
      </div>
    </div>
  );

  const fieldClass = (focus: string) =>
    'w-full px-4 py-3 pr-12 rounded-xl border transition-colors focus:outline-none focus:ring-2 ' +
    focus +
    ' focus:border-transparent backdrop-blur-sm ' +
    (isDark
      ? 'bg-white/10 border-white/20 text-white placeholder-white/60'
      : 'bg-white/30 border-white/40 text-gray-800 placeholder-gray-500 shadow-sm');
  const eye = isDark
    ? 'text-gray-400 hover:text-white hover:bg-white/10'
    : 'text-gray-600 hover:text-gray-800 hover:bg-white/20';
  const backupButton = (action: BackupAction, working: boolean, onClick: () => void) => (
    <motion.button
      type="button"
      whileHover={{ scale: 1.02 }}
      whileTap={{ scale: 0.98 }}
      disabled={busy}
      onClick={onClick}
      className={backupActionClass(action)}
    >
      <BackupActionLabel action={action} working={working} />
    </motion.button>
  );
  const backupSection = (
    title: string,
    text: string,
    form: BackupForm,
    placeholder: string,
    focus: string,
    hint: string,
    button: ReactNode,
  ) => (
    <div className="space-y-4">
      <h3 className={'text-lg font-semibold ' + (isDark ? 'text-white' : 'text-gray-900')}>{title}</h3>
      <p className={'text-sm ' + (isDark ? 'text-gray-300' : 'text-gray-600')}>{text}</p>
      <div className="space-y-2">
        <label className={'block text-sm font-medium ' + (isDark ? 'text-gray-300' : 'text-gray-700')}>
          Backup Password
        </label>
        <BackupPasswordField
          form={form}
          placeholder={placeholder}
          inputClassName={fieldClass(focus)}
          eyeClassName={eye}
        />
        <p className={'text-xs ' + (isDark ? 'text-gray-400' : 'text-gray-500')}>{hint}</p>
      </div>
      {button}
    </div>
  );

  const backup = (
    <div className="space-y-6">
      <h2 className={'text-xl font-semibold ' + heading}>Backup &amp; Restore</h2>
      <BackupInfoNotice icon={Database} isDark={isDark} totalItems={stats?.total_items} />
      {backupSection(
        'Export Vault',
        'Create a backup file containing all your vault data. This file can be used to restore your vault on another device.',
        exporting,
        'Enter password to encrypt backup',
        'focus:ring-green-500',
        'This password will be required to decrypt the backup file on another device.',
        backupButton('export', exporting.working, () =>
          handleExport({
            password: exporting.password,
            setBusy: exporting.setWorking,
            onSuccess: () => exporting.setPassword(''),
          }),
        ),
      )}
      {backupSection(
        'Import Vault',
        'Restore your vault from a previously exported backup file. This will add the imported items to your current vault.',
        importing,
        'Enter password to decrypt backup',
        'focus:ring-blue-500',
        'Enter the password that was used to encrypt the backup file.',
        backupButton('import', importing.working, () =>
          handleImport({
            password: importing.password,
            setBusy: importing.setWorking,
            onSuccess: () => importing.setPassword(''),
          }),
        ),
      )}
      <ImportantNotesNotice icon={TriangleAlert} isDark={isDark} />
    </div>
  );

  const aboutText = 'text-sm leading-relaxed ' + (isDark ? 'text-white/70' : 'text-gray-600');
  const about = (
    <div className="space-y-6">
      <div className="flex items-center space-x-6">
        <img src={isDark ? '/logo-bg.png' : '/logo.png'} alt="Velloran Vault" className="w-28 h-28 rounded-xl" />
        <div>
          <h2 className={'text-2xl font-bold ' + heading}>Velloran Vault</h2>
          <p className={'text-lg ' + (isDark ? 'text-white/80' : 'text-gray-600')}>Version 0.1.0</p>
        </div>
      </div>
      <div className={card}>
        <h3 className={'text-lg font-semibold mb-3 ' + heading}>About Velloran Vault</h3>
        <p className={aboutText}>
          Velloran Vault is a secure, offline-first home for your notes, passwords and documents. Everything is
          encrypted on your own device, so your data stays private and under your control.
        </p>
      </div>
      <div className={card}>
        <h3 className={'text-lg font-semibold mb-3 ' + heading}>Privacy &amp; Security</h3>
        <ul className="space-y-2">
          {privacyLines.map((line) => (
            <li key={line} className={'flex items-start space-x-2 ' + aboutText}>
              <span className="text-green-400 mt-1">✓</span>
              <span>{line}</span>
            </li>
          ))}
        </ul>
      </div>
      <div className={card}>
        <h3 className={'text-lg font-semibold mb-3 ' + heading}>Developed by Velloran</h3>
        <p className={aboutText}>
          Velloran builds secure, privacy-focused applications that keep people in charge of their own information. We
          believe good security should be simple to use and never require handing your data to anyone else.
        </p>
      </div>
    </div>
  );

  const content: Record<SettingsTab, ReactNode> = { general, security, backup, about };

  return (
    <div
      ref={pageRef}
      className={
        'min-h-screen transition-colors duration-300 ' +
        (isDark
          ? 'bg-gradient-to-br from-slate-900 via-purple-900 to-slate-900'
          : 'bg-gradient-to-br from-gray-100 via-blue-50 to-gray-100')
      }
    >
      <motion.div
        initial={{ opacity: 0, y: -20 }}
        animate={{ opacity: 1, y: 0 }}
        className="flex items-center justify-between p-6 pt-16"
      >
        <div className="flex items-center space-x-4">
          <motion.button
            type="button"
            aria-label="Back"
            {...press}
            onClick={onBack}
            className={
              'p-2 rounded-lg transition-colors duration-200 ' +
              (isDark ? 'bg-white/10 hover:bg-white/20 text-white' : 'bg-sky-200/40 text-slate-700')
            }
          >
            <ArrowLeft size={20} />
          </motion.button>
          <h1 className={'text-2xl font-bold ' + heading}>Settings</h1>
        </div>
      </motion.div>
      <div className="px-6 pb-6">
        <div className="max-w-4xl mx-auto">
          <motion.div
            initial={{ opacity: 0, y: 20 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ delay: 0.1 }}
            role="tablist"
            className={'flex p-1 rounded-xl mb-8 backdrop-blur-sm ' + (isDark ? 'bg-white/10' : 'bg-sky-200/40')}
          >
            <TabButtons
              tabs={settingsTabs}
              selected={settingsTab}
              onSelect={setSettingsTab}
              iconProps={{ size: 16 }}
              tabClassName={(active) =>
                'flex-1 flex items-center justify-center space-x-2 px-4 py-3 rounded-lg transition-all duration-200 ' +
                (active
                  ? isDark
                    ? 'bg-purple-600 text-white shadow-lg'
                    : 'bg-indigo-600 text-white shadow-lg'
                  : isDark
                    ? 'text-white/70 hover:text-white hover:bg-white/10'
                    : 'text-gray-600 hover:text-gray-800 hover:bg-white/40')
              }
            />
          </motion.div>
          <motion.div
            key={settingsTab}
            initial={{ opacity: 0, x: 20 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: 0.2 }}
            className={
              'rounded-2xl p-8 backdrop-blur-sm border ' +
              (isDark ? 'bg-white/10 border-white/20' : 'bg-sky-200/40 border-sky-300/50')
            }
          >
            {content[settingsTab]}
          </motion.div>
        </div>
      </div>
    </div>
  );
}
