import { create } from 'zustand';

export type NotificationType = 'success' | 'error' | 'warning' | 'info';

export interface Notification {
  id: string;
  type: NotificationType;
  title: string;
  message: string;
  timestamp: number;
  duration: number;
}

export interface NewNotification {
  type: NotificationType;
  title: string;
  message: string;
  duration?: number;
}

export interface NotificationState {
  notifications: Notification[];
  addNotification: (notification: NewNotification) => void;
  removeNotification: (id: string) => void;
  clearAllNotifications: () => void;
}

export const DEFAULT_NOTIFICATION_MS = 5000;

// Up to nine base-36 digits of a random fraction.
const newId = () => Math.random().toString(36).slice(2, 11);

export const useNotificationStore = create<NotificationState>()((set, get) => ({
  notifications: [],

  addNotification: ({ type, title, message, duration }) => {
    const record: Notification = {
      id: newId(),
      type,
      title,
      message,
      timestamp: Date.now(),
      duration: duration || DEFAULT_NOTIFICATION_MS,
    };
    set((s) => ({ notifications: [...s.notifications, record] }));
    // A negative duration keeps the toast until it is closed by hand.
    if (record.duration > 0) {
      setTimeout(() => get().removeNotification(record.id), record.duration);
    }
  },

  removeNotification: (id) =>
    set((s) => {
      const kept = s.notifications.filter((n) => n.id !== id);
      return kept.length === s.notifications.length ? s : { notifications: kept };
    }),

  clearAllNotifications: () => set({ notifications: [] }),
}));
