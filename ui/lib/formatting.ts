// Texts derived from time stamps and byte counts, in the user's locale.

const HOUR_MS = 1000 * 60 * 60;

export function megabytes(bytes: number): string {
  return (bytes / 1024 / 1024).toFixed(2) + ' MB';
}

export function storageText(totalBytes: number | null | undefined): string {
  return totalBytes ? megabytes(totalBytes) : '0 MB';
}

export function lastAccessText(lastAccessed: string | null | undefined): string {
  return lastAccessed ? new Date(lastAccessed).toLocaleString() : 'Never';
}

// One formatter per form for the page's life: each toLocale…String call
// builds a new one, which dominates a list of a thousand rows. The default
// locale does not change while the page runs.
const timeForm = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' });
const weekdayForm = new Intl.DateTimeFormat(undefined, { weekday: 'short', hour: '2-digit', minute: '2-digit' });
const monthForm = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' });

// List rows: the time for today, weekday and time for the last week, else
// month and day. A future time counts as today; an unparsable one falls
// through to the last form and shows the platform's invalid-date text.
export function formatItemDate(timestamp: string, now: number = Date.now()): string {
  const date = new Date(timestamp);
  const time = date.getTime();
  // A formatter throws on an invalid date where toLocaleDateString gives
  // the platform's text for it.
  if (Number.isNaN(time)) return date.toLocaleDateString();
  const ageHours = (now - time) / HOUR_MS;
  if (ageHours < 24) return timeForm.format(date);
  if (ageHours < 168) return weekdayForm.format(date);
  return monthForm.format(date);
}

export function formatDate(timestamp: string): string {
  return new Date(timestamp).toLocaleString();
}
