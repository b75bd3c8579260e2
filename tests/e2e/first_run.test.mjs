// First run and unlock in the real window: the wizard creates the vault,
// a reload locks the interface, and the unlock screen refuses a wrong
// password before it opens the vault with the right one. Screenshots of
// both screens in both themes go to artifacts/screenshots/.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { By, launch, until } from './harness.mjs';

const MASTER = 'Correct horse 42!';
const LIGHT_THEME = '{"state":{"isDark":false},"version":0}';
// A screenshot waits for the screen's card to have eased into place.
const CARD = 'body, .glass';

// One program at a time: each test quits its window before the next starts.
let current = null;
after(async () => {
  await current?.quit();
});

async function start() {
  await current?.quit();
  current = await launch();
  return current;
}

const byText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);

async function waitText(app, text, timeout = 60_000) {
  const el = await app.driver.wait(
    until.elementLocated(By.xpath(`//*[text()[contains(., ${JSON.stringify(text)})]]`)),
    timeout,
    `"${text}" never showed`,
  );
  await app.driver.wait(until.elementIsVisible(el), timeout);
  return el;
}

async function pressButton(app, label) {
  const button = await app.driver.wait(until.elementLocated(byText('button', label)), 60_000, `no button "${label}"`);
  await app.driver.wait(until.elementIsEnabled(button), 60_000, `"${label}" stays disabled`);
  // A step of the wizard slides in; a click before it stops lands beside.
  await app.clickElement(button);
}

const toastTitles = (app) =>
  app.eval(`return [...document.querySelectorAll('.fixed.top-4.right-4 p.font-semibold')].map((p) => p.textContent)`);

async function waitToast(app, title) {
  await app.driver.wait(async () => (await toastTitles(app)).includes(title), 60_000, `no toast "${title}"`);
}

async function useTheme(app, record) {
  await app.eval(
    `if (arguments[0] === null) localStorage.removeItem('vault-theme'); else localStorage.setItem('vault-theme', arguments[0]);`,
    record,
  );
  await app.reload();
}

const rootIsDark = (app) => app.eval(`return document.documentElement.classList.contains('dark')`);

async function fillWizardPasswords(app, password, confirmation) {
  await pressButton(app, 'Get Started');
  await app.type('#wizard-master-password', password);
  await app.type('#wizard-confirm-password', confirmation);
}

test('a new vault is made in the wizard, locked by a reload, and unlocked after a wrong try', async () => {
  const app = await start();
  await waitText(app, 'Welcome to Velloran Vault');
  assert.equal(await rootIsDark(app), true);
  await app.waitForSteady(CARD);
  await app.screenshot('first-run-welcome-dark');

  await fillWizardPasswords(app, MASTER, MASTER);
  await waitText(app, 'Passwords match');
  await waitText(app, 'Strength: Strong');
  await app.waitForSteady(CARD);
  await app.screenshot('first-run-password-dark');

  await pressButton(app, 'Continue');
  await waitText(app, 'PBKDF2-SHA256 key derivation');
  await app.waitForSteady(CARD);
  await app.screenshot('first-run-confirm-dark');

  await pressButton(app, 'Create Vault');
  await waitToast(app, 'Vault created successfully');
  await app.waitForGone('#wizard-master-password');
  assert.equal(existsSync(path.join(app.vaultDir, 'vault.db')), true);
  assert.equal(await app.invoke('check_vault_exists'), true);

  // A reload starts the interface over: locked, with the vault file present.
  await app.reload();
  const field = await app.waitFor('input[placeholder="Enter master password"]');
  await waitText(app, 'Unlock your secure vault');
  await app.waitForSteady(CARD);
  await app.screenshot('unlock-dark');

  await field.sendKeys('not the password');
  await pressButton(app, 'Unlock Vault');
  await waitToast(app, 'Invalid password');
  await waitText(app, '4 attempts remaining');
  assert.equal(await field.getAttribute('value'), 'not the password');
  await app.waitForSteady(CARD);
  await app.screenshot('unlock-wrong-password-dark');

  await field.clear();
  await field.sendKeys(MASTER);
  await pressButton(app, 'Unlock Vault');
  await waitToast(app, 'Vault unlocked');
  await app.waitForGone('input[placeholder="Enter master password"]');

  // The light theme, read from storage before the first render.
  await useTheme(app, LIGHT_THEME);
  await app.waitFor('input[placeholder="Enter master password"]');
  assert.equal(await rootIsDark(app), false);
  assert.equal(await app.find('img[alt="Velloran Vault"]').getAttribute('src'), 'vault://localhost/logo.png');
  await app.waitForSteady(CARD);
  await app.screenshot('unlock-light');
});

test('the wizard in the light theme, with its checks on the password step', async () => {
  const app = await start();
  await waitText(app, 'Welcome to Velloran Vault');
  // Nothing is written at start-up.
  assert.equal(await app.eval(`return localStorage.length`), 0);
  // The served stylesheet carries the typeface itself, 300 to 700, and
  // imports nothing.
  const fontFaces = await app.eval(`
    const own = [...document.styleSheets].find((s) => s.href && s.href.includes('/assets/'));
    const rules = [...own.cssRules];
    return {
      imports: rules.filter((r) => r instanceof CSSImportRule).length,
      weights: [...new Set(rules.filter((r) => r instanceof CSSFontFaceRule && /Inter/.test(r.style.fontFamily))
        .map((r) => r.style.fontWeight))].sort(),
    };`);
  assert.deepEqual(fontFaces, { imports: 0, weights: ['300', '400', '500', '600', '700'] });
  await useTheme(app, LIGHT_THEME);
  await waitText(app, 'Welcome to Velloran Vault');
  await app.waitForSteady(CARD);
  await app.screenshot('first-run-welcome-light');

  await fillWizardPasswords(app, 'seven77', 'seven77');
  await waitText(app, 'Passwords match');
  const cont = await app.driver.findElement(byText('button', 'Continue'));
  assert.equal(await cont.isEnabled(), false);
  await app.type('#wizard-confirm-password', 'different');
  await waitText(app, 'Passwords do not match');
  await app.waitForSteady(CARD);
  await app.screenshot('first-run-password-light');

  await app.type('#wizard-master-password', 'eightchr');
  await app.type('#wizard-confirm-password', 'eightchr');
  await waitText(app, 'Strength: Weak');
  await pressButton(app, 'Continue');
  await waitText(app, 'Ready to Secure Your Data');
  await app.waitForSteady(CARD);
  await app.screenshot('first-run-confirm-light');
});
