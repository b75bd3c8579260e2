import { describe, expect, it } from 'vitest';
import { formatItemDate, lastAccessText, megabytes, storageText } from './formatting';

const HOUR = 60 * 60 * 1000;
const now = new Date('2026-03-18T12:00:00').getTime();
const ago = (hours: number) => new Date(now - hours * HOUR).toISOString();

describe('formatItemDate', () => {
  const timeForm = (d: Date) => d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  const weekdayForm = (d: Date) =>
    d.toLocaleDateString(undefined, { weekday: 'short', hour: '2-digit', minute: '2-digit' });
  const monthForm = (d: Date) => d.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });

  it.each([
    ['23 hours ago', 23, timeForm],
    ['exactly 24 hours ago', 24, weekdayForm],
    ['167 hours ago', 167, weekdayForm],
    ['exactly 168 hours ago', 168, monthForm],
    ['a time in the future', -5, timeForm],
  ])('%s', (_, hours, form) => {
    expect(formatItemDate(ago(hours), now)).toBe(form(new Date(now - hours * HOUR)));
  });

  it('the three forms differ, so the bounds above are really checked', () => {
    const d = new Date(now);
    expect(new Set([timeForm(d), weekdayForm(d), monthForm(d)]).size).toBe(3);
  });

  it('an unparsable stamp falls through to the platform invalid-date text', () => {
    expect(formatItemDate('not a time', now)).toBe('Invalid Date');
  });
});

describe('byte and access texts', () => {
  it.each([
    [0, '0 MB'],
    [null, '0 MB'],
    [1_048_576, '1.00 MB'],
    [5000, '0.00 MB'],
    [10_485_760, '10.00 MB'],
  ])('storage of %s bytes reads %s', (bytes, text) => {
    expect(storageText(bytes)).toBe(text);
  });

  it('rounds megabytes to two decimals', () => {
    expect(megabytes(1_572_864)).toBe('1.50 MB');
  });

  it('an empty vault was never accessed', () => {
    expect(lastAccessText(null)).toBe('Never');
    expect(lastAccessText('2026-01-01T10:00:00Z')).toBe(new Date('2026-01-01T10:00:00Z').toLocaleString());
  });
});
