// The window's file choosers leave nothing in the desktop's recent files
// ($XDG_DATA_HOME/recently-used.xbel), where any program could read which
// documents and backups the vault was given, and keep what other programs
// put there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeDirs } from './harness.mjs';

const recentNames = (dirs) => {
  const file = path.join(dirs.dataHome, 'recently-used.xbel');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

// Another program's entry, as GTK writes it (GTK drops entries older than a
// month).
const now = new Date().toISOString();
const OTHERS = `<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///elsewhere/another-program.txt" added="${now}" modified="${now}" visited="${now}">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Another" exec="&apos;another %u&apos;" modified="${now}" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>`;

test('choosing a file to open or a place to save adds neither to the recent files', async () => {
  // The desktop's list is there before the window starts, as on any desktop.
  const dirs = await makeDirs();
  writeFileSync(path.join(dirs.dataHome, 'recently-used.xbel'), OTHERS);
  const app = await launch({ dirs });
  try {
    const scan = path.join(app.dirs.home, 'passport-scan.png');
    writeFileSync(scan, 'not really a picture');
    const opened = app.invoke('plugin:dialog|open', { options: { title: 'Choose Document' } });
    await app.answerFileDialog(scan, { title: 'Choose Document' });
    assert.equal(await opened, scan);

    const backup = path.join(app.dirs.home, 'backup1.vault');
    const saved = app.invoke('plugin:dialog|save', {
      options: { title: 'Export Vault Backup', defaultPath: 'velloran-vault-backup.vault' },
    });
    await app.answerFileDialog(backup, { title: 'Export Vault Backup' });
    assert.equal(await saved, backup);

    // GTK records a chosen file once it has read the file's type, and
    // writes its list a quarter of a second after the last change: a
    // chooser opened and cancelled after the two gives the window's main
    // loop the time for both, as the recent list would see it.
    const cancelled = app.invoke('plugin:dialog|open', { options: { title: 'Cancelled' } });
    await app.cancelFileDialog({ title: 'Cancelled' });
    assert.equal(await cancelled, null);
    await app.invoke('check_vault_exists');
  } finally {
    // Once the program has ended nothing more can be written.
    await app.quit({ keepDirs: true });
  }
  const recent = recentNames(app.dirs);
  await rm(app.dirs.root, { recursive: true, force: true });
  assert.doesNotMatch(recent, /passport-scan|backup1/);
  assert.match(recent, /another-program\.txt/);
});
