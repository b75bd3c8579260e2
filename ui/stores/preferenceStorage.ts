import type { PersistOptions, PersistStorage, StorageValue } from 'zustand/middleware';

// Shared persistence rules of the preference stores. Each store is saved as
// {"state":{...},"version":N} under its own key: read once when the store is
// created, written whole by every action, never at start-up. A page without
// reachable local storage keeps its preferences in memory and writes nothing.

// Reads and writes through local storage, never throwing: a record that is
// not valid JSON counts as no record (without a message), and a write that
// the storage refuses leaves the value in memory only.
function localRecordStorage<S>(): PersistStorage<S> {
  return {
    getItem: (name) => {
      try {
        const text = window.localStorage.getItem(name);
        return text === null ? null : (JSON.parse(text) as StorageValue<S>);
      } catch {
        return null;
      }
    },
    setItem: (name, value) => {
      try {
        window.localStorage.setItem(name, JSON.stringify(value));
      } catch {
        // Storage full or switched off: the value lives on in memory.
      }
    },
    removeItem: (name) => {
      try {
        window.localStorage.removeItem(name);
      } catch {
        // Nothing reachable to remove.
      }
    },
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Stored members replace the defaults one level deep; members the store does
// not know are kept (and saved again). A stored member named like an action
// is ignored, so a hand-edited record cannot replace the store's functions.
function mergeStored<S extends object>(stored: unknown, current: S): S {
  if (!isPlainObject(stored)) return current;
  const merged = { ...current } as Record<string, unknown>;
  for (const [key, value] of Object.entries(stored)) {
    if (typeof merged[key] === 'function') continue;
    merged[key] = value;
  }
  return merged as S;
}

// The saved state: the store's data fields in their declared order, then any
// unknown members carried over from the record; never the actions.
function pickData<S extends object>(fields: readonly string[]) {
  return (state: S): Partial<S> => {
    const all = state as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    for (const key of fields) out[key] = all[key];
    for (const [key, value] of Object.entries(all)) {
      if (!(key in out) && typeof value !== 'function') out[key] = value;
    }
    return out as Partial<S>;
  };
}

export function preferenceOptions<S extends object>(
  name: string,
  version: number,
  fields: readonly (keyof S & string)[],
): PersistOptions<S, Partial<S>> {
  return {
    name,
    version,
    storage: localRecordStorage<Partial<S>>(),
    partialize: pickData<S>(fields),
    merge: (stored, current) => mergeStored(stored, current),
  };
}
