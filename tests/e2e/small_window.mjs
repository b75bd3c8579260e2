// At the window's smallest size, 800 x 600, every screen and dialog shows
// all of its content: each text and control can be scrolled into view, and
// then lies on top, inside the window and clear of the title bar. Both
// themes are walked, with a screenshot of each screen.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { writeFileSync } from 'node:fs';
import { launchVault } from './vaultScreens.mjs';
import { waitForRest } from './at_rest.mjs';

// How long a screen is given to come, on a machine that every core of is
// busy with other work.
const LIMIT = 60_000;

let app;
after(async () => {
  await app?.quit();
});

// Runs in the page: what of the open dialog, else of the screen, cannot be
// brought into view, or lies under something else once it is.
const UNREACHABLE = `
  const dialog = [...document.querySelectorAll('[role=dialog]')].at(-1);
  const root = dialog ?? document.getElementById('root');
  const bar = document.querySelector('[data-drag-region]').getBoundingClientRect();
  const top = dialog ? 0 : bar.bottom;
  const out = [];
  // The glass cards count as well as what they hold: a card's edge under
  // the bar is a card cut off.
  const parts = root.querySelectorAll('button, input, textarea, select, label, h1, h2, h3, h4, p, [role=switch], [role=tab], .glass');
  for (const e of parts) {
    if (e.closest('[data-drag-region], [role=status], [role=alert]')) continue;
    if (!e.getClientRects().length || getComputedStyle(e).visibility !== 'visible') continue;
    const name = e.tagName + ' "' + (e.getAttribute('aria-label') || e.getAttribute('placeholder') || e.textContent.trim().slice(0, 30)) + '"';
    e.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' });
    const r = e.getBoundingClientRect();
    if (r.height > innerHeight - top) {
      // Taller than the window: its top and its bottom in turn.
      e.scrollIntoView({ block: 'start', behavior: 'instant' });
      const first = e.getBoundingClientRect().top;
      e.scrollIntoView({ block: 'end', behavior: 'instant' });
      const last = e.getBoundingClientRect().bottom;
      if (first < top - 0.5 || last > innerHeight + 0.5) out.push(name + ' spans ' + Math.round(first) + ' to ' + Math.round(last));
      continue;
    }
    if (r.top < top - 0.5 || r.bottom > innerHeight + 0.5 || r.left < -0.5 || r.right > innerWidth + 0.5) {
      out.push(name + ' at ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
      continue;
    }
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    // A toast lies over everything while it lasts, as it should.
    if (hit && hit.closest('[role=status], [role=alert]')) continue;
    if (!hit || !(hit === e || e.contains(hit) || hit.contains(e))) {
      out.push(name + ' under ' + (hit ? hit.tagName + '.' + String(hit.className).slice(0, 40) : 'nothing'));
    }
  }
  return out;`;

async function setSize(width, height) {
  await app.driver.manage().window().setRect({ width, height });
  await app.driver.wait(
    async () => (await app.eval('return [innerWidth, innerHeight]')).join() === `${width},${height}`,
    5_000,
    `the page never reached ${width} x ${height}`,
  );
}

async function walk(theme) {
  app = await launchVault();
  const problems = [];
  const check = async (screen) => {
    await waitForRest(app);
    await app.screenshot(`small-${theme}-${screen.replace(/[^a-z0-9]+/gi, '-')}`);
    for (const p of await app.eval(UNREACHABLE)) problems.push(`${theme} ${screen}: ${p}`);
  };
  await app.eval(
    `localStorage.setItem('vault-theme', JSON.stringify({ state: { isDark: ${theme === 'dark'} }, version: 0 }));`,
  );
  await app.reload();
  await setSize(800, 600);
  await app.waitForText('body', 'Get Started', { timeout: LIMIT });
  await check('welcome');
  await waitForRest(app);
  await app.clickButton('Get Started');
  await app.waitFor('input[placeholder="Enter your master password"]', { timeout: LIMIT });
  await app.type('input[placeholder="Enter your master password"]', 'correct horse battery 1');
  await app.type('input[placeholder="Confirm your master password"]', 'correct horse battery');
  await check('password step');
  await app.type('input[placeholder="Confirm your master password"]', 'correct horse battery 1');
  await waitForRest(app);
  await app.clickButton('Continue');
  await app.waitForText('body', 'Create Vault', { timeout: LIMIT });
  await check('confirm step');
  await app.clickButton('Create Vault');
  await app.waitForDashboard(LIMIT);
  // A toast lies over the dashboard's buttons until it goes.
  const dismissToast = async (title) => {
    await app.waitForToast(title, LIMIT);
    await app.closeToasts();
    await app.waitForGone('[aria-label="Close notification"]', { timeout: LIMIT });
    await waitForRest(app);
  };
  await dismissToast('Vault created successfully');
  await app.addNote('Shopping list', 'Eggs\nMilk\nBread');
  await dismissToast('Note created');
  const file = path.join(app.dirs.root, 'scan.pdf');
  writeFileSync(file, Buffer.alloc(3000, 7));
  await app.addDocument('Passport scan', file);
  await dismissToast('Document saved');
  await check('dashboard');

  await app.openAddDialog();
  for (const tab of ['Secure Note', 'Password', 'Document']) {
    await app.selectTab(tab);
    await check(`add item: ${tab}`);
  }
  await app.closeDialog();
  for (const title of ['Shopping list', 'Passport scan']) {
    await app.openItem(title);
    await check(`detail: ${title}`);
    await app.closeDialog();
  }
  await app.clickButton('Delete');
  await app.waitFor('[role=dialog]');
  await check('delete confirmation');
  await app.clickButton('Cancel');
  await app.waitForGone('[role=dialog]');
  await app.clickButton('Backup & Restore');
  await app.waitFor('[role=dialog]');
  await check('backup');
  await app.closeDialog();

  await app.clickButton('Settings');
  for (const tab of ['General', 'Security', 'Backup', 'About']) {
    await app.selectTab(tab);
    await check(`settings: ${tab}`);
  }
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: LIMIT });
  await check('unlock');
  await app.quit();
  return problems;
}

export function smallWindowTest(theme) {
  test(`at 800 x 600 every screen and dialog can show all of its content (${theme} theme)`, async () => {
    assert.deepEqual(await walk(theme), []);
  });
}
