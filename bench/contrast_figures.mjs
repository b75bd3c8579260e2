// Prints the lowest text contrast of every screen and dialog, in both
// themes, as the real window draws them (see contrast.mjs for how). Figures,
// not a test.
//
//   VELLORAN_BUILD_DIR=build GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node bench/contrast_figures.mjs [--all]
//
// --all lists every failing box, not only the lowest one of each screen.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { belowNeed, describeBox, measureContrast } from '../tests/e2e/contrast.mjs';
import { screenshotDir } from '../tests/e2e/harness.mjs';
import { launchVault } from '../tests/e2e/vaultScreens.mjs';

const listAll = process.argv.includes('--all');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const report = [];
async function record(app, theme, screen) {
  const results = await measureContrast(app, `contrast-${process.pid}-${theme}-${screen}`);
  // The margin a box has over what it needs; the lowest one decides.
  const worst = results[0];
  const failing = belowNeed(results);
  report.push({ theme, screen, worst, failing, count: results.length });
  const line = worst
    ? `${theme.padEnd(5)} ${screen.padEnd(30)} lowest ${describeBox(worst)}; ${failing.length} of ${results.length} boxes below`
    : `${theme.padEnd(5)} ${screen.padEnd(30)} no text`;
  console.log(line);
  if (listAll) for (const r of failing) console.log(`      ${describeBox(r)}`);
}

async function walkTheme(theme) {
  const app = await launchVault();
  try {
    await app.eval(
      `localStorage.setItem('vault-theme', JSON.stringify({ state: { isDark: ${theme === 'dark'} }, version: 0 }));
`,
    );
    await app.reload();
    await app.waitForText('body', 'Get Started', { timeout: 20_000 });
    await record(app, theme, 'first-run welcome');
    await app.clickButton('Get Started');
    await app.waitFor('input[placeholder="Enter your master password"]', { timeout: 60_000 });
    await app.type('input[placeholder="Enter your master password"]', 'short');
    await record(app, theme, 'first-run password (weak)');
    await app.type('input[placeholder="Enter your master password"]', 'correct horse battery 1');
    await app.type('input[placeholder="Confirm your master password"]', 'correct horse battery 1');
    await record(app, theme, 'first-run password (strong)');
    await app.clickButton('Continue');
    await app.waitForText('body', 'Create Vault', { timeout: 60_000 });
    await record(app, theme, 'first-run confirm');
    await app.clickButton('Create Vault');
    await app.waitForDashboard(60_000);
    await app.closeToasts();
    await record(app, theme, 'dashboard (empty)');

    await app.addNote('Shopping list', 'Eggs\nMilk');
    await app.addPassword('Mail account', 'ann@example.com', 'hunter22');
    const file = path.join(app.dirs.root, 'scan.pdf');
    writeFileSync(file, Buffer.alloc(3000, 7));
    await app.addDocument('Passport scan', file);
    await record(app, theme, 'dashboard with toasts');
    await app.closeToasts();
    await record(app, theme, 'dashboard (3 items)');

    await app.openAddDialog();
    await record(app, theme, 'add item: note');
    await app.selectTab('Password');
    await record(app, theme, 'add item: password');
    await app.selectTab('Document');
    await record(app, theme, 'add item: document');
    await app.closeDialog();

    for (const [title, name] of [
      ['Shopping list', 'note'],
      ['Mail account', 'password'],
      ['Passport scan', 'document'],
    ]) {
      await app.openItem(title);
      await app.waitForText('[role=dialog]', 'Created');
      await sleep(600);
      await record(app, theme, `detail: ${name}`);
      await app.closeDialog();
    }

    await app.eval(`document.querySelector('[data-testid=item-row] button[aria-label=Delete]').click()`);
    await app.waitFor('[role=dialog]');
    await record(app, theme, 'delete confirmation');
    await app.clickButton('Cancel');
    await app.waitForGone('[role=dialog]');

    await app.clickButton('Backup & Restore');
    await app.waitFor('[role=dialog]');
    await record(app, theme, 'backup dialog');
    await app.closeDialog();

    await app.clickButton('Settings');
    await app.waitFor('[role=tablist]');
    for (const tab of ['General', 'Security', 'Backup', 'About']) {
      await app.selectTab(tab);
      await record(app, theme, `settings: ${tab}`);
    }
    await app.selectTab('General');
    await app.clickButton('15 minutes');
    await record(app, theme, 'settings: delay menu');
    await app.clickButton('15 minutes');

    await app.clickButton('Back');
    await app.waitForDashboard();
    await app.reload();
    await app.waitFor('input[aria-label="Master password"]', { timeout: 20_000 });
    await app.closeToasts();
    await record(app, theme, 'unlock');
    await app.type('input[aria-label="Master password"]', 'wrong password');
    await app.eval(`document.querySelector('button[type=submit]').click()`);
    await sleep(1500);
    await record(app, theme, 'unlock after a wrong password');
  } finally {
    await app.quit();
  }
}

for (const theme of ['dark', 'light']) await walkTheme(theme);

const lowest = (theme) =>
  report
    .filter((r) => r.theme === theme && r.worst)
    .sort((a, b) => a.worst.value / a.worst.needed - b.worst.value / b.worst.needed)[0];
for (const theme of ['dark', 'light']) {
  const r = lowest(theme);
  const failing = report.filter((x) => x.theme === theme).reduce((n, x) => n + x.failing.length, 0);
  console.log(
    `${theme}: lowest ${r.worst.value.toFixed(2)}:1 (needs ${r.worst.needed}) on "${r.screen}", ${r.worst.what}; ` +
      `${failing} text boxes below their threshold in all`,
  );
}
console.log(`screenshots behind the text: ${screenshotDir}/contrast-${process.pid}-*.png`);
