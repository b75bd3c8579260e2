import { describe, expect, it } from 'vitest';
import { formatItemDate, lastAccessText, megabytes, storageText } from './formatting';

const HOUR = 60 * 60 * 1000;
// A Wednesday noon, UTC; the tests run in en-US and UTC (vite.config.ts).
const now = Date.parse('2026-03-18T12:00:00Z');
const ago = (hours: number) => new Date(now - hours * HOUR).toISOString();

describe('formatItemDate', () => {
  it.each([
    ['23 hours ago: the time', 23, '01:00 PM'],
    ['exactly 24 hours ago: weekday and time', 24, 'Tue 12:00 PM'],
    ['167 hours ago: weekday and time', 167, 'Wed 01:00 PM'],
    ['exactly 168 hours ago: month and day', 168, 'Mar 11'],
    ['a time in the future: the time', -5, '05:00 PM'],
  ])('%s', (_, hours, text) => {
    expect(formatItemDate(ago(hours), now)).toBe(text);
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
    expect(lastAccessText('2026-01-01T10:00:00Z')).toBe('1/1/2026, 10:00:00 AM');
  });
});
