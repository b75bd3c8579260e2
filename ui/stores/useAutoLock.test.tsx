import { act, fireEvent, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNotificationStore } from './notificationStore';
import { useAutoLock, type AutoLockOptions } from './useAutoLock';
import { useVaultStore } from './vaultStore';

vi.mock('../src/ipc/bridge');

const MINUTE = 60 * 1000;
const isOpen = () => useVaultStore.getState().isAuthenticated;

function render(options: AutoLockOptions) {
  return renderHook((props: AutoLockOptions) => useAutoLock(props), { initialProps: options });
}

beforeEach(() => {
  vi.useFakeTimers();
  useVaultStore.setState({ isAuthenticated: true, isInitialized: true, isFirstTime: false });
  useNotificationStore.setState({ notifications: [] });
});
afterEach(() => vi.useRealTimers());

describe('useAutoLock', () => {
  it('signs out after the delay with the auto-lock notification', () => {
    render({ enabled: true, timeoutMinutes: 5 });
    act(() => vi.advanceTimersByTime(5 * MINUTE - 1));
    expect(isOpen()).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(isOpen()).toBe(false);
    expect(useVaultStore.getState().isFirstTime).toBe(false);
    expect(useNotificationStore.getState().notifications).toMatchObject([
      { type: 'info', title: 'Auto-Lock', message: 'Vault locked due to inactivity', duration: 3000 },
    ]);
  });

  it.each(['mousedown', 'mousemove', 'keypress', 'scroll', 'touchstart', 'click'])(
    'a %s one second before the end postpones the lock by a full delay',
    (name) => {
      render({ enabled: true, timeoutMinutes: 1 });
      act(() => vi.advanceTimersByTime(MINUTE - 1000));
      // Dispatched on a child that stops propagation: the capture phase still sees it.
      const child = document.createElement('div');
      child.addEventListener(name, (e) => e.stopPropagation());
      document.body.appendChild(child);
      fireEvent(child, new Event(name, { bubbles: true }));
      child.remove();
      act(() => vi.advanceTimersByTime(MINUTE - 1));
      expect(isOpen()).toBe(true);
      act(() => vi.advanceTimersByTime(1));
      expect(isOpen()).toBe(false);
    },
  );

  it.each([
    ['switched off', { enabled: false, timeoutMinutes: 1 }],
    ['a delay of 0', { enabled: true, timeoutMinutes: 0 }],
  ])('never fires when %s', (_, options) => {
    render(options);
    act(() => vi.advanceTimersByTime(24 * 60 * MINUTE));
    expect(isOpen()).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('restarts the count when the delay changes', () => {
    const hook = render({ enabled: true, timeoutMinutes: 5 });
    act(() => vi.advanceTimersByTime(4 * MINUTE));
    hook.rerender({ enabled: true, timeoutMinutes: 15 });
    act(() => vi.advanceTimersByTime(15 * MINUTE - 1));
    expect(isOpen()).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(isOpen()).toBe(false);
  });

  it('turning it off cancels the pending timer, and unmounting removes the listeners', () => {
    const hook = render({ enabled: true, timeoutMinutes: 1 });
    hook.rerender({ enabled: false, timeoutMinutes: 1 });
    expect(vi.getTimerCount()).toBe(0);
    hook.rerender({ enabled: true, timeoutMinutes: 1 });
    hook.unmount();
    expect(vi.getTimerCount()).toBe(0);
    fireEvent.mouseDown(document);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('resetInactivityTimer postpones the lock like an activity', () => {
    const hook = render({ enabled: true, timeoutMinutes: 1 });
    act(() => vi.advanceTimersByTime(MINUTE - 10));
    act(() => hook.result.current.resetInactivityTimer());
    act(() => vi.advanceTimersByTime(MINUTE - 10));
    expect(isOpen()).toBe(true);
  });
});
