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

// List rows: the time for today, weekday and time for the last week, else
// month and day. A future time counts as today; an unparsable one falls
// through to the last form and shows the platform's invalid-date text.
export function formatItemDate(timestamp: string, now: number = Date.now()): string {
  const date = new Date(timestamp);
  const ageHours = (now - date.getTime()) / HOUR_MS;
  if (ageHours < 24) return date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  if (ageHours < 168) {
    return date.toLocaleDateString(undefined, { weekday: 'short', hour: '2-digit', minute: '2-digit' });
  }
  return date.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

export function formatDate(timestamp: string): string {
  return new Date(timestamp).toLocaleString();
}
