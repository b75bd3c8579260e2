// Keyboard focus can be seen: on every screen and dialog, in both themes,
// each control that Tab reaches draws a ring around itself at 3:1 or more
// against what the window draws in the same place without it, and a mouse
// click draws none.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Key, runningChildren, statFields } from './harness.mjs';
import { ringPixels } from './ring_pixels.mjs';
import { launchVault } from './vaultScreens.mjs';
import { waitForRest } from './at_rest.mjs';

let app;
after(async () => {
  await app?.quit();
});

const FOCUSED = `
  const e = document.activeElement;
  if (!e || e === document.body || e === document.documentElement || e.getAttribute('role') === 'dialog') return null;
  const r = e.getBoundingClientRect();
  const name = e.getAttribute('aria-label') || e.getAttribute('placeholder') || e.textContent.trim().slice(0, 30);
  // Numbered on first sight: two controls of the same name stay apart.
  const seen = window.__ringIds = window.__ringIds ?? new WeakMap();
  if (!seen.has(e)) seen.set(e, (window.__ringNext = (window.__ringNext ?? 0) + 1));
  return { name: e.tagName + ' ' + name + ' #' + seen.get(e), x: r.left, y: r.top, w: r.width, h: r.height };`;

const still = () => waitForRest(app);
// How long a screen is given to come, on a machine that every core of is
// busy with other work.
const LIMIT = 60_000;

async function focusedRing() {
  await still();
  const box = await app.eval(FOCUSED);
  return { box, ...(await ringPixels(app, box)) };
}

// Each control is measured once a page: the title bar's buttons are the
// same on every screen.
let measured = new Set();

// Tab from where the focus is until it comes round again; every stop that
// shows no ring is returned.
async function tabRound(screen) {
  const seen = new Set();
  const missing = [];
  for (let i = 0; i < 40; i++) {
    await app.driver.actions().sendKeys(Key.TAB).perform();
    const box = await app.eval(FOCUSED);
    if (!box) continue; // past the last stop, before the first
    if (seen.has(box.name)) break;
    seen.add(box.name);
    if (measured.has(box.name)) continue;
    measured.add(box.name);
    // A loaded machine may still be changing the control's pixels after
    // its animations have ended: a ring that is there shows once they stop
    // changing, a missing one never does. Measured until the ring shows, or
    // until two measures in a row agree.
    let { count, needed } = await focusedRing();
    const deadline = Date.now() + 60_000;
    for (let previous = -Infinity; count < needed && Date.now() < deadline;) {
      if (Math.abs(count - previous) <= Math.max(24, needed / 10)) break;
      previous = count;
      ({ count, needed } = await focusedRing());
    }
    if (count < needed) missing.push(`${screen}: ${box.name} (${count} of ${needed} ring pixels at 3:1)`);
  }
  assert.ok(seen.size >= 1, `${screen}: Tab reached no control`);
  return missing;
}

async function walk(theme) {
  app = await launchVault();
  measured = new Set();
  const missing = [];
  await app.eval(
    `localStorage.setItem('vault-theme', JSON.stringify({ state: { isDark: ${theme === 'dark'} }, version: 0 }));`,
  );
  await app.reload();
  await app.waitForText('body', 'Get Started', { timeout: LIMIT });
  await still();
  missing.push(...(await tabRound(`${theme} welcome`)));
  await app.clickButton('Get Started');
  await app.waitFor('input[placeholder="Enter your master password"]', { timeout: LIMIT });
  await app.type('input[placeholder="Enter your master password"]', 'correct horse battery 1');
  await app.type('input[placeholder="Confirm your master password"]', 'correct horse battery 1');
  missing.push(...(await tabRound(`${theme} password step`)));
  await app.clickButton('Continue');
  await app.waitForText('body', 'Create Vault', { timeout: LIMIT });
  await still();
  missing.push(...(await tabRound(`${theme} confirm step`)));
  await app.clickButton('Create Vault');
  await app.waitForDashboard(LIMIT);
  // The toast of the new vault lies over the dashboard's buttons until it goes.
  await app.waitForToast('Vault created successfully', LIMIT);
  await app.closeToasts();
  await app.waitForGone('[aria-label="Close notification"]', { timeout: LIMIT });
  await still();
  await app.addNote('Shopping list', 'Eggs');
  await app.waitForToast('Note created', LIMIT);
  await app.closeToasts();
  await app.waitForGone('[aria-label="Close notification"]', { timeout: LIMIT });
  await app.eval('document.activeElement.blur()');
  missing.push(...(await tabRound(`${theme} dashboard`)));

  const dialogs = [
    ['item creation', () => app.clickButton('Add Item')],
    ['item detail', () => app.openItem('Shopping list')],
    ['delete confirmation', () => app.clickButton('Delete')],
    ['backup', () => app.clickButton('Backup & Restore')],
  ];
  for (const [name, open] of dialogs) {
    // A press while the screen still slides in lands beside its target.
    await still();
    await open();
    await app.waitFor('[role=dialog]', { timeout: LIMIT });
    await still();
    missing.push(...(await tabRound(`${theme} ${name}`)));
    await app.closeDialog();
  }

  await still();
  await app.clickButton('Settings');
  for (const tab of ['General', 'Security']) {
    await app.selectTab(tab);
    await still();
    // The tab was clicked: a pointer's focus draws no ring.
    if (await app.eval(FOCUSED)) {
      const { box, count, needed } = await focusedRing();
      assert.ok(count < needed / 4, `${theme} settings: a click on ${box.name} drew a ring (${count} pixels)`);
    }
    missing.push(...(await tabRound(`${theme} settings ${tab}`)));
  }

  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: LIMIT });
  await still();
  missing.push(...(await tabRound(`${theme} unlock`)));
  await app.quit();
  return missing;
}

// When the driver loses the page, whether the program and its web process
// were still running tells a crash from a page that stopped answering; what
// the program wrote besides its resource loads may say why.
function processReport() {
  const named = (pid) => {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      return `${pid} ${comm} (${statFields(pid)[0]})`;
    } catch {
      return `${pid} (gone)`;
    }
  };
  const program = app ? runningChildren(app.driverPid) : [];
  const helpers = program.flatMap((pid) => runningChildren(pid));
  const lines = (app?.output ?? [])
    .join('')
    .split('\n')
    .filter((line) => line && !line.includes('resource load'));
  return `program ${program.map(named).join(', ') || 'gone'}, its children ${helpers.map(named).join(', ') || 'gone'}; its output:\n${lines.slice(-20).join('\n')}`;
}

export function focusRingTest(theme) {
  test(`every control Tab reaches draws a focus ring at 3:1, and a click draws none (${theme} theme)`, async (t) => {
    let missing;
    try {
      missing = await walk(theme);
    } catch (error) {
      t.diagnostic(processReport());
      throw error;
    }
    assert.deepEqual(missing, []);
  });
}
