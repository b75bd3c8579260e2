import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { preferenceOptions } from './preferenceStorage';

export interface ThemeState {
  isDark: boolean;
  toggleTheme: () => void;
  setTheme: (isDark: boolean) => void;
}

export const useThemeStore = create<ThemeState>()(
  persist(
    (set) => ({
      isDark: true,
      toggleTheme: () => set((s) => ({ isDark: !s.isDark })),
      setTheme: (isDark) => set({ isDark }),
    }),
    preferenceOptions<ThemeState>('vault-theme', 0, ['isDark']),
  ),
);
