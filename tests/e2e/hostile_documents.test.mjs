// Documents whose names and contents are made to take the window over: each
// is saved into Downloads through the detail dialog's "Download File", while
// the window keeps showing our own page and no script of a document runs.
// Each test has a window, vault and Downloads folder of its own.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchVault } from './vaultScreens.mjs';

let app;

// Markup that, if the window ever showed it, would leave a trace in the
// origin's local storage and ask our origin for an image.
const hostile = (name) =>
  Buffer.from(
    `<!doctype html><title>Session expired</title><form>Enter your master password <input type=password></form>` +
      `<script>localStorage.setItem('document-script-ran', ${JSON.stringify(name)});` +
      `new Image().src = 'vault://localhost/document-script-ran';</script>`,
  );

const documents = [
  { title: 'Two lines', filename: 'two\nlines.txt', saved: 'two_lines.txt' },
  { title: 'Carriage return', filename: 'cr\rname.txt', saved: 'cr_name.txt' },
  { title: 'Invoice', filename: 'invoice\n.pdf', saved: 'invoice_.pdf' },
  { title: 'Dot dot', filename: '..', saved: 'download' },
  { title: 'No name', filename: '', saved: 'download (1)' },
];

const pageIsOurs = async () => {
  assert.equal(await app.eval('return location.href'), 'vault://localhost/index.html');
  assert.equal(await app.eval('return window.__sameDocument === true'), true, 'the page was replaced');
  assert.equal(await app.eval(`return localStorage.getItem('document-script-ran')`), null);
  assert.ok(!app.output.join('').includes('document-script-ran'), 'a document script ran');
};

const waitForBytes = (file, bytes) =>
  app.driver.wait(
    async () => existsSync(file) && readFileSync(file).equals(bytes),
    60_000,
    `${path.basename(file)} never held the stored bytes; Downloads has ${JSON.stringify(readdirSync(app.dirs.downloads))}`,
  );

// A vault holding `stored`, open on the dashboard.
async function openVault(stored) {
  app = await launchVault();
  await app.openFilledVault(
    stored.map(({ title, filename }) => {
      const bytes = hostile(filename);
      return [
        'create_document',
        {
          title,
          filename,
          fileData: bytes.toString('base64'),
          fileSize: bytes.length,
          mimeType: 'text/html',
          notes: null,
        },
      ];
    }),
  );
  // Gone if the window ever loads another document.
  await app.eval('window.__sameDocument = true; return null');
}

afterEach(async () => {
  await app?.quit();
  app = undefined;
});

test('documents named with line breaks, "..", or no name at all land in Downloads with their bytes', async () => {
  await openVault(documents);
  for (const { title, filename, saved } of documents) {
    await app.openItem(title);
    await app.clickButton('Download File');
    await app.waitForToast('Download started');
    await waitForBytes(path.join(app.dirs.downloads, saved), hostile(filename));
    await pageIsOurs();
    // "Download started" lies where the dialog's close button is.
    await app.closeToasts();
    await app.closeDialog();
  }
  assert.deepEqual(readdirSync(app.dirs.downloads).sort(), documents.map((d) => d.saved).sort());
});

// Sets the main frame's address from the page, then waits for a reply of the
// native side asked for after it: the window decides on a navigation before
// it reads the page's next message, so by then a navigation let through has
// begun. Resolves with that reply, or rejects when the page went.
const navigateFromPage = (target) =>
  app.driver.executeAsyncScript(
    `const [target, done] = arguments;
     window.location.href = target;
     requestAnimationFrame(() => requestAnimationFrame(() => {
       window.__VELLORAN_IPC__.invoke('check_vault_exists', {}).then(
         (exists) => requestAnimationFrame(() => requestAnimationFrame(() => done({ exists }))),
         (e) => done({ error: String(e) }));
     }));`,
    target,
  );

test('the main frame goes to no document, data, file or other address', async () => {
  await openVault([]);
  // Names a saved document could take are taken, so that it must be
  // numbered past them.
  for (const taken of ['download', 'download (1)']) writeFileSync(path.join(app.dirs.downloads, taken), taken);
  const before = new Set(readdirSync(app.dirs.downloads));
  const bytes = hostile('opened directly');
  // A document of our own origin opened directly is saved, not shown.
  await app.eval(
    `const url = URL.createObjectURL(new Blob([arguments[0]], { type: 'text/html' }));
     window.location.href = url;
     return null;`,
    bytes.toString(),
  );
  await app.driver.wait(
    async () => readdirSync(app.dirs.downloads).some((name) => !before.has(name)),
    60_000,
    'the opened document was not saved',
  );
  const saved = readdirSync(app.dirs.downloads).filter((name) => !before.has(name));
  assert.deepEqual(saved, ['download (2)']);
  await waitForBytes(path.join(app.dirs.downloads, saved[0]), bytes);

  const html = `<script>localStorage.setItem('document-script-ran', 'data')</script>`;
  for (const target of [
    `data:text/html,${encodeURIComponent(html)}`,
    'file:///etc/passwd',
    'blob:https://example.com/00000000-0000-0000-0000-000000000000',
    'vault://localhost.example.com/index.html',
    'about:blank',
  ]) {
    assert.deepEqual(await navigateFromPage(target), { exists: true }, target);
    await pageIsOurs();
  }
  // A load let through by the last of them would have committed by the time
  // a later round trip comes back.
  await app.framesDrawn(2);
  assert.equal(await app.invoke('check_vault_exists'), true);
  await pageIsOurs();
  assert.deepEqual(readdirSync(app.dirs.downloads).length, before.size + 1);
});
