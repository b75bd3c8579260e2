import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Each case loads the store module afresh, the way a page load does, after
// putting the record it needs into local storage.
async function loadSettings() {
  vi.resetModules();
  return (await import('./settingsStore')).useSettingsStore;
}
async function loadTheme() {
  vi.resetModules();
  return (await import('./themeStore')).useThemeStore;
}

const SETTINGS = 'velloran-vault-settings';
const THEME = 'vault-theme';
const MIGRATE_ERROR = "State loaded from storage couldn't be migrated since no migrate function was provided";
const DEFAULTS = {
  autoLockEnabled: true,
  autoLockMinutes: 15,
  notificationsEnabled: true,
  showPasswordInLists: false,
  selfDestructEnabled: false,
};

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  consoleError.mockRestore();
  vi.restoreAllMocks();
});

const dataOf = (state: object) => Object.fromEntries(Object.entries(state).filter(([, v]) => typeof v !== 'function'));

describe('loading the settings record', () => {
  it.each([
    ['no record', null, DEFAULTS, false],
    ['text that is not JSON', '{"state":', DEFAULTS, false],
    ['an older version', JSON.stringify({ state: { ...DEFAULTS, autoLockMinutes: 5 }, version: 0 }), DEFAULTS, true],
    ['a newer version', JSON.stringify({ state: { autoLockMinutes: 5 }, version: 2 }), DEFAULTS, true],
    [
      'a record without selfDestructEnabled',
      JSON.stringify({
        state: { autoLockEnabled: false, autoLockMinutes: 60, notificationsEnabled: false, showPasswordInLists: true },
        version: 1,
      }),
      {
        autoLockEnabled: false,
        autoLockMinutes: 60,
        notificationsEnabled: false,
        showPasswordInLists: true,
        selfDestructEnabled: false,
      },
      false,
    ],
    [
      'a version that is not a number',
      JSON.stringify({ state: { autoLockMinutes: 30 }, version: '1' }),
      { ...DEFAULTS, autoLockMinutes: 30 },
      false,
    ],
    ['a record without state', JSON.stringify({ version: 1 }), DEFAULTS, false],
    ['a state that is not an object', JSON.stringify({ state: 'on', version: 1 }), DEFAULTS, false],
  ])('%s', async (_, stored, expected, migrateError) => {
    if (stored !== null) localStorage.setItem(SETTINGS, stored);
    const store = await loadSettings();
    expect(dataOf(store.getState())).toEqual(expected);
    expect(consoleError.mock.calls).toEqual(migrateError ? [[MIGRATE_ERROR]] : []);
    // Reading writes nothing back.
    expect(localStorage.getItem(SETTINGS)).toBe(stored);
  });

  it('keeps unknown stored members and saves them again after the known fields', async () => {
    localStorage.setItem(SETTINGS, JSON.stringify({ state: { future: 'x', autoLockMinutes: 120 }, version: 1 }));
    const store = await loadSettings();
    store.getState().setNotificationsEnabled(false);
    expect(localStorage.getItem(SETTINGS)).toBe(
      '{"state":{"autoLockEnabled":true,"autoLockMinutes":120,"notificationsEnabled":false,' +
        '"showPasswordInLists":false,"selfDestructEnabled":false,"future":"x"},"version":1}',
    );
  });

  it('ignores stored members named like its actions', async () => {
    localStorage.setItem(
      SETTINGS,
      JSON.stringify({ state: { setAutoLockMinutes: 1, resetSettings: null }, version: 1 }),
    );
    const store = await loadSettings();
    store.getState().setAutoLockMinutes(30);
    store.getState().resetSettings();
    expect(dataOf(store.getState())).toEqual(DEFAULTS);
  });
});

describe('saving the settings record', () => {
  it('writes the whole record in field order on every action, even without a change', async () => {
    const store = await loadSettings();
    store.getState().setSelfDestructEnabled(false);
    const text = localStorage.getItem(SETTINGS);
    expect(text).toBe(
      '{"state":{"autoLockEnabled":true,"autoLockMinutes":15,"notificationsEnabled":true,' +
        '"showPasswordInLists":false,"selfDestructEnabled":false},"version":1}',
    );
    expect(text).toHaveLength(151);
  });

  it.each([
    ['setAutoLockEnabled', false, { autoLockEnabled: false }],
    ['setAutoLockMinutes', 60, { autoLockMinutes: 60 }],
    ['setNotificationsEnabled', false, { notificationsEnabled: false }],
    ['setShowPasswordInLists', true, { showPasswordInLists: true }],
    ['setSelfDestructEnabled', true, { selfDestructEnabled: true }],
  ] as const)('%s saves its field', async (action, value, change) => {
    const store = await loadSettings();
    (store.getState()[action] as (v: unknown) => void)(value);
    expect(JSON.parse(localStorage.getItem(SETTINGS)!)).toEqual({ state: { ...DEFAULTS, ...change }, version: 1 });
  });

  it('replaces an old-version record with the current form at the first change', async () => {
    localStorage.setItem(SETTINGS, JSON.stringify({ state: { autoLockMinutes: 5 }, version: 0 }));
    const store = await loadSettings();
    store.getState().setAutoLockEnabled(false);
    expect(JSON.parse(localStorage.getItem(SETTINGS)!)).toEqual({
      state: { ...DEFAULTS, autoLockEnabled: false },
      version: 1,
    });
  });

  it('resetSettings puts back the defaults and saves them', async () => {
    localStorage.setItem(
      SETTINGS,
      JSON.stringify({ state: { autoLockMinutes: 5, selfDestructEnabled: true }, version: 1 }),
    );
    const store = await loadSettings();
    store.getState().resetSettings();
    expect(JSON.parse(localStorage.getItem(SETTINGS)!).state).toEqual(DEFAULTS);
  });

  it('keeps values in memory when the storage refuses to write', async () => {
    const store = await loadSettings();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => store.getState().setAutoLockMinutes(30)).not.toThrow();
    expect(store.getState().autoLockMinutes).toBe(30);
  });

  it('starts from the defaults when the storage cannot be read', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const store = await loadSettings();
    expect(dataOf(store.getState())).toEqual(DEFAULTS);
  });
});

describe('theme record', () => {
  it('gives the stored light theme as the first state', async () => {
    localStorage.setItem(THEME, '{"state":{"isDark":false},"version":0}');
    const store = await loadTheme();
    expect(store.getState().isDark).toBe(false);
  });

  it('defaults to dark, writes nothing at start, and saves each action', async () => {
    const store = await loadTheme();
    expect(store.getState().isDark).toBe(true);
    expect(localStorage.getItem(THEME)).toBeNull();
    store.getState().toggleTheme();
    expect(localStorage.getItem(THEME)).toBe('{"state":{"isDark":false},"version":0}');
    store.getState().setTheme(false);
    expect(localStorage.getItem(THEME)).toBe('{"state":{"isDark":false},"version":0}');
    store.getState().toggleTheme();
    expect(store.getState().isDark).toBe(true);
  });

  it('ignores a record of another version with the console error', async () => {
    localStorage.setItem(THEME, '{"state":{"isDark":false},"version":1}');
    const store = await loadTheme();
    expect(store.getState().isDark).toBe(true);
    expect(consoleError).toHaveBeenCalledWith(MIGRATE_ERROR);
  });
});
