import { useCallback, useEffect, useRef } from 'react';
import { useNotificationStore } from './notificationStore';
import { useVaultStore } from './vaultStore';

export interface AutoLockOptions {
  enabled: boolean;
  timeoutMinutes: number;
}

const ACTIVITY_EVENTS = ['mousedown', 'mousemove', 'keypress', 'scroll', 'touchstart', 'click'] as const;

// Signs the interface out after a stretch without user activity. Any of the
// activity events, seen in the capture phase so that no component can hide
// them, restarts the count.
export function useAutoLock({ enabled, timeoutMinutes }: AutoLockOptions) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Set when the listeners go on, and at every activity after.
  const lastActivity = useRef(0);

  const resetInactivityTimer = useCallback(() => {
    lastActivity.current = Date.now();
    if (timer.current !== null) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    if (!enabled || !(timeoutMinutes > 0)) return;
    const delayMs = timeoutMinutes * 60 * 1000;
    timer.current = setTimeout(() => {
      timer.current = null;
      if (Date.now() - lastActivity.current < delayMs) return;
      useNotificationStore.getState().addNotification({
        type: 'info',
        title: 'Auto-Lock',
        message: 'Vault locked due to inactivity',
        duration: 3000,
      });
      useVaultStore.getState().logout();
    }, delayMs);
  }, [enabled, timeoutMinutes]);

  useEffect(() => {
    for (const name of ACTIVITY_EVENTS) document.addEventListener(name, resetInactivityTimer, true);
    resetInactivityTimer();
    return () => {
      for (const name of ACTIVITY_EVENTS) document.removeEventListener(name, resetInactivityTimer, true);
      if (timer.current !== null) {
        clearTimeout(timer.current);
        timer.current = null;
      }
    };
  }, [resetInactivityTimer]);

  return { resetInactivityTimer };
}
