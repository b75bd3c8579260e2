// Items through the real window: adding each kind, the cards and charts
// following, search, the detail dialog's decrypted contents, the document's
// round trip through a download, deletion; then screenshots of every screen
// in both themes and figures for a vault of 1,000 items. Each test has a
// window and vault of its own, so that one failing leaves the others whole.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, findAll } from './harness.mjs';
import { launchVault } from './vaultScreens.mjs';

let app;
const documentBytes = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 37 + 11) % 256));
const storedPassword = 'Tq8#vW2m!Lx5rZ9k';

afterEach(async () => {
  await app?.quit();
  app = undefined;
});

// A vault holding a note, a password and (unless left out) a document, made
// through the bridge and opened on the dashboard as after an unlock.
async function seededVault({ withDocument = true } = {}) {
  app = await launchVault();
  const items = [
    ['create_note', { title: 'Shopping list', content: 'Eggs\nMilk\n  Bread', isMarkdown: false }],
    ['create_password', { title: 'Mail account', username: 'ann@example.com', password: storedPassword }],
  ];
  if (withDocument) {
    items.push([
      'create_document',
      {
        title: 'Passport scan',
        filename: 'scan.pdf',
        fileData: documentBytes.toString('base64'),
        fileSize: documentBytes.length,
        mimeType: 'application/pdf',
        notes: null,
      },
    ]);
  }
  await app.openFilledVault(items);
  return app;
}

const chartImages = () => app.eval(`return [...document.querySelectorAll('canvas')].map((c) => c.toDataURL())`);

test('adding a note, a generated password and a document updates the cards, charts and list', async () => {
  app = await launchVault();
  await app.createVaultInWizard();
  // The cards are blank until the new vault's statistics arrive.
  await app.driver.wait(
    async () => (await app.cardValues()).join() === '0,0,0,0',
    60_000,
    'cards never showed an empty vault',
  );
  const emptyCharts = await chartImages();
  assert.equal(emptyCharts.length, 2);

  await app.addNote('Shopping list', 'Eggs\nMilk\n  Bread');
  await app.waitForToast('Note created');
  const generated = await app.addPassword('Mail account', 'ann@example.com');
  assert.equal(generated.length, 16);
  await app.waitForToast('Password saved');
  const file = path.join(app.dirs.root, 'scan.pdf');
  writeFileSync(file, documentBytes);
  await app.addDocument('Passport scan', file);
  await app.waitForToast('Document saved');

  await app.waitForRows(3);
  await app.driver.wait(async () => (await app.cardValues())[0] === '3', 10_000, 'cards never showed 3 items');
  assert.deepEqual(await app.cardValues(), ['3', '1', '1', '1']);
  assert.match(await app.text('[data-testid=storage-used]'), /^0\.0\d MB$/);
  assert.notEqual(await app.text('[data-testid=last-accessed]'), 'Never');
  const charts = await chartImages();
  assert.notEqual(charts[0], emptyCharts[0], 'the bar chart did not redraw');
  assert.notEqual(charts[1], emptyCharts[1], 'the doughnut chart did not redraw');

  // What the generator filled in is what was sealed.
  await app.closeToasts();
  await app.openItem('Mail account');
  await app.waitForText('[data-testid=username-value]', 'ann@example.com');
  await app.clickButton('Show password');
  await app.waitForText('[data-testid=password-value]', generated);
  await app.closeDialog();
});

test("the rows' one-path icons have the icon set's own stroke", async () => {
  await seededVault();
  // The header's buttons draw the icon set's glyphs with their attributes.
  const looks = await app.eval(`
    const look = (svg) => {
      const style = getComputedStyle(svg);
      return [style.fill, style.strokeWidth, style.strokeLinecap, style.strokeLinejoin,
              style.stroke === style.color ? 'stroke in the text colour' : style.stroke];
    };
    const row = document.querySelector('[data-testid=item-row]');
    return { icons: [...row.querySelectorAll('svg')].map(look),
             glyph: look(document.querySelector('button[aria-label=Settings] svg')) };`);
  assert.equal(looks.icons.length, 4);
  assert.deepEqual(looks.glyph, ['none', '2px', 'round', 'round', 'stroke in the text colour']);
  for (const look of looks.icons) assert.deepEqual(look, looks.glyph);
});

test('search narrows the list per keystroke and a blank box brings everything back', async () => {
  await seededVault();
  await app.search('Mail');
  await app.driver.wait(async () => (await app.rowTitles()).join() === 'Mail account', 60_000, 'search never matched');
  await app.search('   ');
  await app.waitForRows(3);
  await app.search('');
  await app.waitForRows(3);
  await app.clickButton('Documents');
  await app.driver.wait(
    async () => (await app.rowTitles()).join() === 'Passport scan',
    60_000,
    'the Documents tab never held the document alone',
  );
  await app.clickButton('All Items');
  await app.waitForRows(3);
});

test('each item opens with its decrypted content', async () => {
  await seededVault();
  await app.openItem('Shopping list');
  await app.waitForText('[data-testid=note-content]', 'Eggs');
  assert.equal(
    await app.eval(`return document.querySelector('[data-testid=note-content]').textContent`),
    'Eggs\nMilk\n  Bread',
  );
  await app.closeDialog();

  await app.openItem('Mail account');
  await app.waitForText('[data-testid=username-value]', 'ann@example.com');
  assert.equal(await app.text('[data-testid=password-value]'), '••••••••');
  await app.clickButton('Show password');
  await app.waitForText('[data-testid=password-value]', storedPassword);
  assert.equal(await app.text('[data-testid=password-value]'), storedPassword);
  await app.closeDialog();
});

test('a downloaded document has the bytes that were added', async () => {
  await seededVault({ withDocument: false });
  const file = path.join(app.dirs.root, 'scan.pdf');
  writeFileSync(file, documentBytes);
  await app.addDocument('Passport scan', file);
  await app.waitForRows(3);
  await app.closeToasts();
  await app.openItem('Passport scan');
  await app.waitForText('[data-testid=file-name]', 'scan.pdf');
  await app.clickButton('Download File');
  await app.waitForToast('Download started');
  const target = path.join(app.dirs.downloads, 'scan.pdf');
  await app.driver.wait(
    async () => existsSync(target) && readFileSync(target).length === documentBytes.length,
    60_000,
    `no download in ${app.dirs.downloads}: ${readdirSync(app.dirs.downloads).join(', ')}`,
  );
  assert.ok(readFileSync(target).equals(documentBytes));
  await app.closeDialog();
});

test('deleting asks first, then removes the item and its count', async () => {
  await seededVault();
  assert.deepEqual(await app.cardValues(), ['3', '1', '1', '1']);
  const row = await app.driver.findElement(
    By.xpath(`//*[@data-testid='item-row'][.//h3[normalize-space(.)='Shopping list']]`),
  );
  await app.clickElement(await row.findElement(By.css('button[aria-label=Delete]')));
  await app.waitForText('[role=dialog]', 'Are you sure you want to permanently delete "Shopping list"?');
  await app.clickButton('Delete');
  await app.waitForToast('Item deleted');
  await app.waitForRows(2);
  await app.driver.wait(async () => (await app.cardValues())[0] === '2', 60_000, 'cards never showed 2 items');
  assert.deepEqual(await app.cardValues(), ['2', '0', '1', '1']);
});

test('screenshots of every screen in both themes', async () => {
  await seededVault();
  // Dialogs fade and grow in, and a theme eases its colours over: each
  // picture waits until the dialog (else the page) holds still.
  const settled = async (name) => {
    const dialogOpen = (await findAll(app.driver, By.css('[role=dialog]'))).length > 0;
    await app.waitForSteady(dialogOpen ? '[role=dialog]' : 'body');
    await app.screenshot(name);
  };
  for (const theme of ['dark', 'light']) {
    await app.closeToasts();
    await settled(`items-${theme}-dashboard`);
    await app.openItem('Mail account');
    await app.waitForText('[data-testid=username-value]', 'ann@example.com');
    await settled(`items-${theme}-detail`);
    await app.closeDialog();
    await app.openAddDialog();
    await app.selectTab('Password');
    await settled(`items-${theme}-create`);
    await app.closeDialog();
    await app.clickButton('Backup & Restore');
    await app.waitFor('[role=dialog]', { timeout: 60_000 });
    await settled(`items-${theme}-backup`);
    await app.closeDialog();
    await app.clickButton('Settings');
    await app.waitFor('[role=tablist]', { timeout: 60_000 });
    await app.waitForSteady('[role=tablist]');
    for (const tab of ['General', 'Security', 'Backup', 'About']) {
      await app.selectTab(tab);
      await settled(`items-${theme}-settings-${tab.toLowerCase()}`);
    }
    await app.selectTab('General');
    await app.clickButton(theme === 'dark' ? 'Light Mode' : 'Dark Mode');
    await app.clickButton('Back');
    await app.waitForDashboard();
  }
});

// Figures, not assertions: printed for the report.
test('with 1,000 items the dashboard stays responsive', async (t) => {
  await seededVault();
  await app.eval(`document.documentElement.dataset.perf = ''`);
  const made = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (async () => {
      for (let i = 0; i < 997; i++) {
        await window.__VELLORAN_IPC__.invoke('create_note', {
          title: 'Note ' + String(i).padStart(4, '0'), content: 'body ' + i, isMarkdown: false });
      }
      return 997;
    })().then(done, (e) => done(String(e)));`);
  assert.equal(made, 997);

  // A fresh page on the unlock screen; the unlock ends on the dashboard.
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: 60_000 });
  await app.closeToasts();
  await app.eval(`
    document.addEventListener('submit', () => { window.__perfStart = performance.now(); }, { capture: true, once: true });`);
  await app.unlock();
  const untilRows = (count) => `
    const done = arguments[arguments.length - 1];
    const check = () => document.querySelectorAll('[data-testid=item-row]').length === ${count}
      ? done(performance.now() - window.__perfStart) : requestAnimationFrame(check);
    check();`;
  const openMs = await app.driver.executeAsyncScript(untilRows(1000));

  const box = await app.find('input[placeholder="Search items..."]');
  const expected = 271; // notes 0000-0996 holding a "5"
  await app.eval(
    `
    arguments[0].addEventListener('keydown', () => { window.__perfStart = performance.now(); }, { capture: true });`,
    box,
  );
  await box.sendKeys('5');
  const searchMs = await app.driver.executeAsyncScript(untilRows(expected));
  await box.sendKeys('\uE003');
  const clearMs = await app.driver.executeAsyncScript(untilRows(1000));

  const figures = [
    `dashboard after unlock, 1,000 items: ${openMs.toFixed(0)} ms`,
    `keystroke to narrowed list (1,000 -> ${expected} rows): ${searchMs.toFixed(0)} ms`,
    `keystroke to full list again (-> 1,000 rows): ${clearMs.toFixed(0)} ms`,
  ];
  for (const line of figures) {
    t.diagnostic(line);
    console.log(line);
  }
});
