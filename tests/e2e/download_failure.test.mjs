// A download the shell cannot save tells the user so: after "Download
// started" comes "Download failed", whatever stood in the way (a Downloads
// that is a file or a dangling link, a full disk), and nothing is left behind
// in Downloads. A download that can be saved still gives no such notice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { settle } from './harness.mjs';
import { launchVault } from './vaultScreens.mjs';

const run = promisify(execFile);

let app;

// Larger than the small file system below takes, so that the write runs out
// of room part way through.
const LARGE = Buffer.alloc(1024 * 1024, 'x');
const REPORT = Buffer.from('%PDF-1.4 a small report');

before(async () => {
  app = await launchVault();
  await app.openFilledVault(
    [
      ['Report', 'report.pdf', REPORT],
      ['Scan', 'scan.bin', LARGE],
    ].map(([title, filename, bytes]) => [
      'create_document',
      {
        title,
        filename,
        fileData: bytes.toString('base64'),
        fileSize: bytes.length,
        mimeType: 'application/octet-stream',
        notes: null,
      },
    ]),
  );
  await watchToasts();
});

after(async () => {
  await run('umount', [app.dirs.downloads]).catch(() => undefined);
  await app?.quit();
});

const stderrLines = () =>
  app.output
    .join('')
    .split('\n')
    .filter((line) => line.includes('velloran-vault: download failed'));

// Every notice the page shows, in order, as it appears: a notice may have
// timed out again before the test looks.
const watchToasts = () =>
  app.eval(`
    const seen = new WeakSet();
    window.__toastLog = [];
    const look = () => {
      for (const title of document.querySelectorAll('[role=status] .font-semibold, [role=alert] .font-semibold')) {
        if (!seen.has(title)) {
          seen.add(title);
          window.__toastLog.push(title.textContent);
        }
      }
    };
    new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
    return null;`);
const toastLog = () => app.eval(`return window.__toastLog.filter((title) => title.startsWith('Download'))`);

const downloadsEnded = () => app.output.join('').split('velloran-vault: download ended').length - 1;

// Opens the item, downloads it, and returns the notices that followed, once
// the download has ended (WebKit tells a failure before the end) and a
// command sent after the end has had its answer: the page has then been
// told of any failure, and shown its notice. `done` (the file holds every
// byte) is waited for too.
async function download(title, { done = () => true } = {}) {
  await app.closeToasts();
  await app.eval('window.__toastLog.length = 0; return null');
  await app.openItem(title);
  const ended = downloadsEnded();
  try {
    await app.clickButton('Download File');
    await settle(downloadsEnded, (count) => count > ended, `the download of ${title} never ended`, 60_000);
    await app.invoke('check_vault_exists');
    await app.framesDrawn(2);
    await app.driver.wait(done, 15_000, `${title} was never saved`);
    return await toastLog();
  } finally {
    await app.closeDialog();
  }
}

const resetDownloads = () => {
  rmSync(app.dirs.downloads, { recursive: true, force: true });
  mkdirSync(app.dirs.downloads);
};

test('a Downloads that is a regular file or a dangling link fails the download, and says so', async () => {
  const gone = path.join(app.dirs.root, 'gone');
  const cases = [
    ['a regular file', () => writeFileSync(app.dirs.downloads, 'not a folder')],
    ['a dangling link', () => symlinkSync(gone, app.dirs.downloads)],
  ];
  for (const [what, make] of cases) {
    rmSync(app.dirs.downloads, { recursive: true, force: true });
    make();
    const before = stderrLines().length;
    assert.deepEqual(await download('Report'), ['Download started', 'Download failed'], what);
    assert.equal(stderrLines().length, before + 1, `no line on standard error for ${what}`);
    assert.ok(!existsSync(gone), `the link of ${what} was followed`);
    if (what === 'a regular file') assert.equal(readFileSync(app.dirs.downloads, 'utf8'), 'not a folder');
  }

  // Once the folder is back, the same download is saved and only started.
  resetDownloads();
  const saved = path.join(app.dirs.downloads, 'report.pdf');
  const done = () => existsSync(saved) && readFileSync(saved).equals(REPORT);
  assert.deepEqual(await download('Report', { done }), ['Download started']);
});

test('a disk that fills up fails the download, says so, and leaves no partial file', async (t) => {
  resetDownloads();
  try {
    await run('mount', ['-t', 'tmpfs', '-o', 'size=64k,mode=0700', 'tmpfs', app.dirs.downloads]);
  } catch (error) {
    t.skip(`a small file system cannot be mounted here (${String(error.stderr || error.message).trim()})`);
    return;
  }
  try {
    const before = stderrLines().length;
    const titles = await download('Scan');
    assert.deepEqual(titles, ['Download started', 'Download failed']);
    assert.equal(stderrLines().length, before + 1, 'no line on standard error for a full disk');
    await app.driver.wait(
      async () => readdirSync(app.dirs.downloads).length === 0,
      15_000,
      `a partial file stayed: ${JSON.stringify(readdirSync(app.dirs.downloads))}`,
    );
  } finally {
    await run('umount', [app.dirs.downloads]);
  }
});
