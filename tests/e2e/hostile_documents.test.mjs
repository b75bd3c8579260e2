// Documents whose names and contents are made to take the window over: each
// is saved into Downloads through the detail dialog's "Download File", while
// the window keeps showing our own page and no script of a document runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { MASTER, launchVault } from './vaultScreens.mjs';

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
    15_000,
    `${path.basename(file)} never held the stored bytes; Downloads has ${JSON.stringify(readdirSync(app.dirs.downloads))}`,
  );

before(async () => {
  app = await launchVault();
  await app.invoke('initialize_vault', { masterPassword: MASTER });
  for (const { title, filename } of documents) {
    const bytes = hostile(filename);
    await app.invoke('create_document', {
      title,
      filename,
      fileData: bytes.toString('base64'),
      fileSize: bytes.length,
      mimeType: 'text/html',
      notes: null,
    });
  }
  await app.reload();
  await app.unlock();
  await app.waitForDashboard();
  await app.waitForRows(documents.length);
  // Gone if the window ever loads another document.
  await app.eval('window.__sameDocument = true; return null');
});

after(async () => {
  await app?.quit();
});

test('documents named with line breaks, "..", or no name at all land in Downloads with their bytes', async () => {
  for (const { title, filename, saved } of documents) {
    await app.openItem(title);
    await app.clickButton('Download File');
    await app.waitForToast('Download started');
    await waitForBytes(path.join(app.dirs.downloads, saved), hostile(filename));
    await pageIsOurs();
    await app.closeDialog();
    await app.closeToasts();
  }
  assert.deepEqual(readdirSync(app.dirs.downloads).sort(), documents.map((d) => d.saved).sort());
});

test('the main frame goes to no document, data, file or other address', async () => {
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
    10_000,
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
    await app.eval(`window.location.href = arguments[0]; return null`, target);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await pageIsOurs();
  }
  assert.deepEqual(readdirSync(app.dirs.downloads).length, before.size + 1);
});
