import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { preferenceOptions } from './preferenceStorage';

export interface SettingsData {
  autoLockEnabled: boolean;
  autoLockMinutes: number;
  notificationsEnabled: boolean;
  showPasswordInLists: boolean;
  selfDestructEnabled: boolean;
}

export interface SettingsState extends SettingsData {
  setAutoLockEnabled: (enabled: boolean) => void;
  setAutoLockMinutes: (minutes: number) => void;
  setNotificationsEnabled: (enabled: boolean) => void;
  setShowPasswordInLists: (show: boolean) => void;
  setSelfDestructEnabled: (enabled: boolean) => void;
  resetSettings: () => void;
}

export const DEFAULT_SETTINGS: SettingsData = {
  autoLockEnabled: true,
  autoLockMinutes: 15,
  notificationsEnabled: true,
  showPasswordInLists: false,
  selfDestructEnabled: false,
};

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => ({
      ...DEFAULT_SETTINGS,
      setAutoLockEnabled: (autoLockEnabled) => set({ autoLockEnabled }),
      setAutoLockMinutes: (autoLockMinutes) => set({ autoLockMinutes }),
      setNotificationsEnabled: (notificationsEnabled) => set({ notificationsEnabled }),
      setShowPasswordInLists: (showPasswordInLists) => set({ showPasswordInLists }),
      setSelfDestructEnabled: (selfDestructEnabled) => set({ selfDestructEnabled }),
      resetSettings: () => set({ ...DEFAULT_SETTINGS }),
    }),
    preferenceOptions<SettingsState>(
      'velloran-vault-settings',
      1,
      Object.keys(DEFAULT_SETTINGS) as (keyof SettingsData)[],
    ),
  ),
);
