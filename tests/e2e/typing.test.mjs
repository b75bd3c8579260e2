// What is typed stays what the window shows: the list follows the search
// box's text even when a reply to an earlier keystroke is much slower than
// the later ones, and a drag that ends over a dialog's backdrop keeps the
// dialog and what was typed in it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchVault } from './vaultScreens.mjs';

let app;

before(async () => {
  app = await launchVault();
  await app.createVaultInWizard();
});

after(async () => {
  await app?.quit();
});

test('typing quickly lists only what the whole text matches, however late the first replies land', async (t) => {
  // A 10 MiB document whose title "m" and "mi" match but "milk" does not:
  // their replies carry its 14 MB of Base64, the later ones next to nothing.
  const made = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const bytes = new Uint8Array(10 * 1024 * 1024).map((_, i) => (i * 7) % 251);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    const ipc = window.__VELLORAN_IPC__;
    ipc.invoke('create_document', { title: 'Ten MiB', filename: 'big.bin', fileData: btoa(text),
                                    fileSize: bytes.length, mimeType: 'application/octet-stream' })
      .then(() => ipc.invoke('create_note', { title: 'Milk and eggs', content: 'x', isMarkdown: false }))
      .then(() => done('made'), (e) => done(String(e)));`);
  assert.equal(made, 'made');

  // How long one slow reply takes here bounds how long to watch the list.
  const started = Date.now();
  const slow = await app.invoke('search_items', { query: 'm' });
  const slowMs = Date.now() - started;
  assert.equal(slow.length, 2);
  t.diagnostic(`one search answered with the 10 MiB document: ${slowMs} ms`);

  const box = await app.find('input[placeholder="Search items..."]');
  await box.sendKeys('milk');
  await app.driver.wait(
    async () => (await app.rowTitles()).join() === 'Milk and eggs',
    60_000,
    'the list never held what "milk" matches',
  );
  // Searches as slow as the page's for "m" and "mi", asked after them: the
  // page's replies have landed by the time these come back.
  assert.equal((await app.invoke('search_items', { query: 'm' })).length, 2);
  assert.equal((await app.invoke('search_items', { query: 'mi' })).length, 2);
  await app.framesDrawn(3);
  assert.equal(await box.getAttribute('value'), 'milk');
  assert.deepEqual(await app.rowTitles(), ['Milk and eggs']);
});

test("a drag from a dialog's field out over the backdrop keeps the dialog and its text", async () => {
  await app.openAddDialog();
  const title = await app.fill('Enter note title', 'Keep me');
  // A corner of the window, outside the panel and clear of the title bar.
  const corner = await app.eval(`
    const x = 10, y = innerHeight - 10;
    return { x, y, onBackdrop: document.elementFromPoint(x, y)?.dataset.testid === 'dialog-backdrop' };`);
  assert.ok(corner.onBackdrop, 'the corner is not on the backdrop');

  const actions = app.driver.actions({ async: true });
  await actions
    .move({ origin: title })
    .press()
    .move({ origin: 'viewport', x: corner.x, y: corner.y })
    .release()
    .perform();
  // A dialog told to close starts fading out within a frame or two; this
  // one stays fully shown and still.
  await app.framesDrawn(2);
  await app.waitForSteady('[role=dialog]');
  assert.equal((await app.driver.findElements({ css: '[role=dialog]' })).length, 1, 'the dialog closed');
  assert.equal(await title.getAttribute('value'), 'Keep me');

  // A press and release on the backdrop itself still closes it.
  await app.driver.actions({ async: true }).move({ origin: 'viewport', x: corner.x, y: corner.y }).click().perform();
  await app.waitForGone('[role=dialog]');
});
