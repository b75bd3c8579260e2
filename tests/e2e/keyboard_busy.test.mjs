// Controls that wait for their own work, driven by keys through the X
// server as a keyboard sends them: each keeps the focus while it works, or
// gets it back when it is done, Tab goes on from it in the form's order,
// and a button pressed with Enter is back at its rest size afterwards. Each test has a window and
// vault of its own.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { MASTER, launchVault } from './vaultScreens.mjs';
import { xKeys } from './x_keys.mjs';

// How long a step is given on a machine that every core of is busy.
const LIMIT = 60_000;

let app;
beforeEach(async () => {
  app = await launchVault();
  await app.openFilledVault([]);
  await app.closeToasts();
});
afterEach(async () => {
  await app?.quit();
  app = undefined;
});

// The focused control as a user would name it, and its drawn scale.
const FOCUSED = `
  const e = document.activeElement;
  if (!e || e === document.body) return { name: 'the body' };
  const transform = getComputedStyle(e).transform;
  return {
    name: e.getAttribute('aria-label') || e.getAttribute('placeholder') || e.textContent.trim(),
    inDialog: !!e.closest('[role=dialog]'),
    transform,
  };`;
const focused = () => app.eval(FOCUSED);

async function waitForFocus(name, why) {
  let last;
  await app.driver
    .wait(async () => (last = await focused()).name === name, LIMIT)
    .catch(() => assert.fail(`${why}: the focus is on ${JSON.stringify(last)}, not on "${name}"`));
  return last;
}

test('after the generator, Tab and Enter go on through the form and save the new password', async () => {
  await app.openAddDialog();
  await app.selectTab('Password');
  await app.click('input[placeholder="e.g., Gmail Account"]');
  const keys = await xKeys();
  await keys.type('Keyboard mail');
  await keys.press('Tab');
  await keys.type('kim@example.com');
  // Past the website to the password box, then to the generator.
  await keys.press('Tab', 'Tab', 'Tab');
  await waitForFocus('Generate password', 'Tab from the username');
  // The window is slow to answer, as on a loaded machine: a 10 MiB document
  // sent from the page as the press lands keeps its main thread reading, so
  // that the generator's reply comes after the page has drawn frames with
  // the button waiting. (An idle window answers within 5 ms, before the
  // next frame.)
  await app.eval(`
    const bytes = new Uint8Array(10 * 1024 * 1024).map((_, i) => (i * 7) % 251);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    const fileData = btoa(text);
    document.addEventListener('click', () => {
      window.__VELLORAN_IPC__.invoke('create_document', { title: 'Ten MiB', filename: 'big.bin', fileData,
        fileSize: bytes.length, mimeType: 'application/octet-stream' });
    }, { capture: true, once: true });`);
  await keys.press('space');

  const password = await app.driver.wait(
    async () =>
      app.eval(`
        const box = document.querySelector('[role=dialog] input[placeholder="Enter password"]');
        const button = document.querySelector('[role=dialog] button[aria-label="Generate password"]');
        const idle = !button.disabled && button.getAttribute('aria-disabled') !== 'true';
        return idle && box.value.length === 16 ? box.value : null;`),
    LIMIT,
    'no password was generated',
  );
  await waitForFocus('Generate password', 'the generator, once done');

  // Show, then the notes, Cancel and the submit button.
  await keys.press('Tab');
  await waitForFocus('Show password', 'Tab after the generator');
  await keys.press('Tab', 'Tab', 'Tab');
  await waitForFocus('Save Password', 'Tab through the rest of the form');
  await keys.press('Return');
  await app.waitForGone('[role=dialog]', { timeout: LIMIT });

  const [saved] = await app.invoke('search_items', { query: 'Keyboard mail' });
  assert.ok(saved, 'nothing was saved');
  const stored = await app.invoke('decrypt_password_data', { id: saved.id });
  assert.equal(stored.username, 'kim@example.com');
  assert.equal(stored.password, password);
});

test('an export started with Enter keeps the focus on its button, back at its rest size, and Tab goes on', async () => {
  await app.clickButton('Settings');
  await app.selectTab('Backup');
  await app.click('input[placeholder="Enter password to encrypt backup"]');
  const keys = await xKeys();
  await keys.type('backup secret');
  // Past the field's eye button to the export button.
  await keys.press('Tab', 'Tab');
  await waitForFocus('Export Vault Backup', 'Tab from the backup password');
  await keys.press('Return');
  const backup = path.join(app.dirs.root, 'keyboard.vault');
  await app.answerFileDialog(backup, { title: 'Export Vault Backup' });
  await app.waitForToast('Backup exported');
  await keys.refocus();

  // At rest: no transform, or the identity.
  const atRest = (transform) => transform === 'none' || transform === 'matrix(1, 0, 0, 1, 0, 0)';
  let last;
  await app.driver
    .wait(async () => {
      last = await focused();
      return last.name === 'Export Vault Backup' && atRest(last.transform);
    }, LIMIT)
    .catch(() => assert.fail(`after the export: ${JSON.stringify(last)}`));
  await keys.press('Tab');
  await waitForFocus('Enter password to decrypt backup', 'Tab after the export');
});

test('after a wrong master password the field has the focus again, and the right one typed there unlocks', async () => {
  await app.reload();
  await app.click('input[aria-label="Master password"]');
  const keys = await xKeys();
  await keys.type('not my password');
  await keys.press('Return');
  await app.waitForText('body', 'attempts remaining', { timeout: LIMIT });
  await waitForFocus('Master password', 'after the failed unlock');
  // The wrong text stays in the field, as typed: replaced by the right one.
  await keys.press('ctrl+a');
  await keys.type(MASTER);
  await keys.press('Return');
  await app.waitForDashboard(LIMIT);
});
