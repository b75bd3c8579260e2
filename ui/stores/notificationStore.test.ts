import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNotificationStore } from './notificationStore';

const add = useNotificationStore.getState().addNotification;
const list = () => useNotificationStore.getState().notifications;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  useNotificationStore.setState({ notifications: [] });
});
afterEach(() => vi.useRealTimers());

describe('addNotification', () => {
  it('appends records in order with a base-36 id, the time and the duration', () => {
    add({ type: 'success', title: 'A', message: 'first' });
    add({ type: 'error', title: 'B', message: 'second', duration: 10000 });
    expect(list().map((n) => n.title)).toEqual(['A', 'B']);
    expect(list()[0]).toMatchObject({ type: 'success', message: 'first', timestamp: Date.now(), duration: 5000 });
    expect(list()[1].duration).toBe(10000);
    for (const n of list()) expect(n.id).toMatch(/^[0-9a-z]{1,9}$/);
    expect(list()[0].id).not.toBe(list()[1].id);
  });

  it.each([
    ['no duration', undefined, 5000],
    ['a duration of 0', 0, 5000],
    ['a duration of 3000', 3000, 3000],
  ])('with %s removes the toast after %s ms', (_, duration, lifetime) => {
    add({ type: 'info', title: 'T', message: 'm', duration });
    vi.advanceTimersByTime(lifetime - 1);
    expect(list()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(list()).toHaveLength(0);
  });

  it('keeps a toast with a negative duration until it is closed', () => {
    add({ type: 'warning', title: 'T', message: 'm', duration: -1 });
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(list()).toHaveLength(1);
    useNotificationStore.getState().removeNotification(list()[0].id);
    expect(list()).toHaveLength(0);
  });
});

describe('removing notifications', () => {
  it('a toast closed by hand leaves its timer harmless to the others', () => {
    add({ type: 'info', title: 'first', message: 'm' });
    vi.advanceTimersByTime(1000);
    add({ type: 'info', title: 'second', message: 'm' });
    useNotificationStore.getState().removeNotification(list()[0].id);
    vi.advanceTimersByTime(4000);
    expect(list().map((n) => n.title)).toEqual(['second']);
    vi.advanceTimersByTime(1000);
    expect(list()).toEqual([]);
  });

  it('an unknown id leaves the list object as it was', () => {
    add({ type: 'info', title: 'T', message: 'm' });
    const before = list();
    useNotificationStore.getState().removeNotification('nope');
    expect(list()).toBe(before);
  });

  it('clearAllNotifications empties the list', () => {
    add({ type: 'info', title: 'T', message: 'm' });
    add({ type: 'info', title: 'U', message: 'm' });
    useNotificationStore.getState().clearAllNotifications();
    expect(list()).toEqual([]);
  });
});
