// User journeys through the real window, each from a fresh data folder:
// a backup carried across a self-destructed vault, auto-lock, the attempt
// limit without self-destruct, and the theme kept across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { MASTER, launchVault } from './vaultScreens.mjs';

async function journey(body) {
  const app = await launchVault();
  try {
    await body(app);
  } finally {
    await app.quit();
  }
}

// A vault made without the wizard, then the page reloaded onto the unlock
// screen, for journeys that are not about creating one.
async function lockedVault(app, settings) {
  await app.invoke('initialize_vault', { masterPassword: MASTER });
  if (settings) {
    await app.eval(
      `localStorage.setItem('velloran-vault-settings', JSON.stringify({ state: arguments[0], version: 1 }))`,
      settings,
    );
  }
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: 60_000 });
}

async function failUnlocks(app, times) {
  await app.type('input[aria-label="Master password"]', 'not the password');
  for (let attempt = 1; attempt <= times; attempt++) {
    await app.driver.wait(
      async () => app.eval(`return !document.querySelector('button[type=submit]').disabled`),
      60_000,
      'the unlock button stayed disabled',
    );
    await app.clickElement(await app.find('button[type=submit]'));
    if (attempt < times) await app.waitForText('form', `${5 - attempt} attempts remaining`);
  }
}

const allSettings = (overrides) => ({
  autoLockEnabled: true,
  autoLockMinutes: 15,
  notificationsEnabled: true,
  showPasswordInLists: false,
  selfDestructEnabled: false,
  ...overrides,
});

test('a backup outlives a self-destructed vault and restores every item', async () => {
  await journey(async (app) => {
    await app.createVaultInWizard();
    await app.addNote('Diary', 'Dear diary,\nsecret things');
    await app.addPassword('Bank', 'ann', 'pin-4321!');
    const doc = path.join(app.dirs.root, 'contract.txt');
    writeFileSync(doc, 'signed on the dotted line\n');
    await app.addDocument('Contract', doc);
    await app.waitForRows(3);

    // Export from the dashboard's dialog; the test answers the save dialog.
    const backup = path.join(app.dirs.home, 'all.vault');
    await app.clickButton('Backup & Restore');
    await app.fill('Enter password to encrypt backup', 'backup secret');
    await app.clickButton('Export Vault Backup');
    await app.answerFileDialog(backup, { title: 'Export Vault Backup' });
    await app.waitForToast('Backup exported');
    await app.waitForGone('[role=dialog]');
    assert.ok(existsSync(backup));

    // Self-destruct: switched on, then five wrong passwords.
    await app.closeToasts();
    await app.clickButton('Settings');
    await app.selectTab('Security');
    await app.clickButton('Self-Destruct Protection');
    await app.clickButton('Sign Out');
    await app.waitFor('input[aria-label="Master password"]');
    await failUnlocks(app, 5);
    await app.waitForToast('Vault Self-Destructed');
    assert.equal(existsSync(path.join(app.vaultDir, 'vault.db')), false);

    // A new vault under the same master password starts empty.
    await app.createVaultInWizard();
    await app.clickButton('Back');
    await app.waitForDashboard();
    await app.waitForText('[data-testid=item-list], .p-12', 'No items found');

    // A wrong backup password imports nothing; the right one everything.
    // The toasts of the new vault lie over the Settings button: closed first.
    await app.closeToasts();
    await app.clickButton('Settings');
    await app.selectTab('Backup');
    await app.fill('Enter password to decrypt backup', 'wrong secret');
    await app.clickButton('Import Vault Backup');
    await app.answerFileDialog(backup, { title: 'Import Vault Backup' });
    await app.waitForToast('Import failed');
    assert.match(await app.text('[data-testid=backup-info]'), /contains 0 items/);

    await app.fill('Enter password to decrypt backup', 'backup secret');
    await app.clickButton('Import Vault Backup');
    await app.answerFileDialog(backup, { title: 'Import Vault Backup' });
    await app.waitForToast('Backup imported');
    await app.waitForText('[data-testid=backup-info]', 'contains 3 items');
    await app.clickButton('Back');
    await app.waitForRows(3);

    await app.openItem('Diary');
    await app.waitForText('[data-testid=note-content]', 'secret things');
    await app.closeDialog();
    await app.openItem('Bank');
    await app.waitForText('[data-testid=username-value]', 'ann');
    await app.clickButton('Show password');
    assert.equal(await app.text('[data-testid=password-value]'), 'pin-4321!');
    await app.closeDialog();
    await app.openItem('Contract');
    await app.waitForText('[data-testid=file-name]', 'contract.txt');
    await app.closeDialog();
  });
});

test('auto-lock returns to the unlock screen after the stored delay', async () => {
  await journey(async (app) => {
    // Six seconds, written as the settings page would store it.
    await lockedVault(app, allSettings({ autoLockMinutes: 0.1 }));
    // The page notes when the dashboard comes and when the unlock screen
    // comes back, as they happen: the driver's own view of them lags behind
    // by as much as a loaded machine delays its commands.
    await app.eval(`
      window.__lockTimes = {};
      new MutationObserver(() => {
        const times = window.__lockTimes;
        if (times.unlocked === undefined && document.querySelector('input[placeholder="Search items..."]')) {
          times.unlocked = performance.now();
        }
        if (times.unlocked !== undefined && times.locked === undefined &&
            document.querySelector('input[aria-label="Master password"]')) {
          times.locked = performance.now();
        }
      }).observe(document.body, { childList: true, subtree: true });`);
    await app.unlock();
    await app.waitFor('input[placeholder="Search items..."]', { visible: false });
    const times = await app.driver.wait(
      async () => {
        const noted = await app.eval('return window.__lockTimes');
        return noted.locked !== undefined && noted;
      },
      60_000,
      'the vault never locked',
    );
    assert.ok(times.locked - times.unlocked >= 5_000, `locked ${times.locked - times.unlocked} ms after the unlock`);
    await app.waitForToast('Auto-Lock');
  });
});

test('five failed unlocks without self-destruct lock input for 30 seconds and keep the vault', async () => {
  await journey(async (app) => {
    await lockedVault(app, allSettings({ selfDestructEnabled: false }));
    await failUnlocks(app, 5);
    await app.waitForText('form', 'Account locked for');
    assert.equal(await app.eval(`return document.querySelector('input[aria-label="Master password"]').disabled`), true);
    assert.ok(existsSync(path.join(app.vaultDir, 'vault.db')));
  });
});

test('the theme chosen on the settings page survives a restart', async () => {
  const app = await launchVault();
  let again;
  try {
    await lockedVault(app);
    await app.unlock();
    await app.waitForDashboard();
    // "Vault unlocked" lies over the Settings button: closed first.
    await app.closeToasts();
    await app.clickButton('Settings');
    await app.clickButton('Light Mode');
    assert.equal(await app.eval(`return document.documentElement.classList.contains('dark')`), false);

    again = await app.restart();
    await again.waitFor('input[aria-label="Master password"]', { timeout: 60_000 });
    assert.deepEqual(JSON.parse(await again.eval(`return localStorage.getItem('vault-theme')`)), {
      state: { isDark: false },
      version: 0,
    });
    // Frames drawn since the page started: a theme applied after the first
    // render would show by now.
    await again.framesDrawn(3);
    assert.equal(await again.eval(`return document.documentElement.classList.contains('dark')`), false);
    await again.unlock();
    await again.waitForDashboard();
    await again.closeToasts();
    await again.clickButton('Settings');
    await again.waitFor('button');
    assert.ok(
      await again.eval(`return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Dark Mode')`),
    );
  } finally {
    await (again ?? app).quit();
  }
});
