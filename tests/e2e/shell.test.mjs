// The desktop shell in a real window: origin and assets, the bridge and the
// grant, the file choosers, the web view's own profile, downloads, and
// navigation that never leaves our origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launch } from './harness.mjs';

let app;

before(async () => {
  app = await launch();
});

after(async () => {
  await app?.quit();
});

test('the window shows our page from its own origin at 1200 x 800', async () => {
  assert.equal(await app.driver.getTitle(), 'Velloran Vault');
  assert.equal(await app.eval('return window.location.origin'), 'vault://localhost');
  assert.equal(await app.eval('return window.location.pathname'), '/index.html');
  assert.deepEqual(await app.eval('return [window.innerWidth, window.innerHeight]'), [1200, 800]);
  await app.waitForText('#greeting', 'Hello, Velloran!');
  await app.screenshot('shell-window');
});

test('commands round-trip through the bridge and failures reject with the native text', async () => {
  assert.equal(await app.invoke('greet', { name: 'Velloran' }), "Hello, Velloran! You've been greeted from C++!");
  assert.equal(await app.invoke('check_vault_exists'), false);
  assert.equal(await app.invoke('plugin:window|is_maximized', { label: 'main' }), false);

  const failures = [
    ['plugin:window|set_title', { title: 'x' }, 'Command plugin:window|set_title not allowed by ACL'],
    ['plugin:window|title', {}, 'Command plugin:window|title not allowed by ACL'],
    ['plugin:fs|read_text_file', { path: '/etc/passwd' }, 'Command plugin:fs|read_text_file not allowed by ACL'],
    ['nope', {}, 'Command nope not found'],
    ['greet', {}, 'invalid args `name` for command `greet`: command greet missing required key name'],
    ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, 'Not allowed to open url file:///etc/passwd'],
  ];
  for (const [cmd, args, error] of failures) {
    assert.deepEqual(await app.call(cmd, args), { ok: false, error }, cmd);
  }

  // The page sees a real Error whose message is the text.
  const rejection = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    window.__VELLORAN_IPC__.invoke('nope', {}).catch((e) => done([e instanceof Error, e.message]));`);
  assert.deepEqual(rejection, [true, 'Command nope not found']);
});

test('file choosers answer with the chosen path, or null when cancelled', async () => {
  const cancelled = app.invoke('plugin:dialog|open', {
    options: { title: 'Import Vault Backup', filters: [{ name: 'Vault Backup', extensions: ['vault'] }] },
  });
  await app.cancelFileDialog({ title: 'Import Vault Backup' });
  assert.equal(await cancelled, null);

  const existing = path.join(app.dirs.home, 'old.vault');
  writeFileSync(existing, '{}');
  const opened = app.invoke('plugin:dialog|open', { options: { title: 'Import Vault Backup' } });
  await app.answerFileDialog(existing, { title: 'Import Vault Backup' });
  assert.equal(await opened, existing);

  const target = path.join(app.dirs.home, 'new-backup.vault');
  const saved = app.invoke('plugin:dialog|save', {
    options: {
      title: 'Export Vault Backup',
      defaultPath: 'velloran-vault-backup.vault',
      filters: [{ name: 'Vault Backup', extensions: ['vault'] }, { name: 'All Files', extensions: ['*'] }],
    },
  });
  await app.answerFileDialog(target, { title: 'Export Vault Backup' });
  assert.equal(await saved, target);
});

test('assets are served decompressed, typed, and without a security policy header', async () => {
  const answers = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const paths = ['/', '/logo%2Epng', '/logo-bg.png', '/index', '/no-such-script.js', '/assets//../index.html'];
    Promise.all(paths.map(async (p) => {
      const response = await fetch(p);
      const body = new Uint8Array(await response.arrayBuffer());
      return [p, response.status, response.headers.get('content-type'),
              response.headers.get('content-security-policy'), body.length > 0,
              String.fromCharCode(...body.slice(1, 4))];
    })).then(done, (e) => done(String(e)));`);
  assert.deepEqual(answers, [
    ['/', 200, 'text/html', null, true, '!do'],
    ['/logo%2Epng', 200, 'image/png', null, true, 'PNG'],
    ['/logo-bg.png', 200, 'image/png', null, true, 'PNG'],
    ['/index', 200, 'text/html', null, true, '!do'],
    ['/no-such-script.js', 200, 'text/html', null, true, '!do'],
    ['/assets//../index.html', 200, 'text/html', null, true, '!do'],
  ]);
  const script = await app.eval(`return document.querySelector('script[type="module"]').getAttribute('src')`);
  const scriptAnswer = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    fetch(arguments[1] + '/').then((r) => done(r.headers.get('content-type')), (e) => done(String(e)));`, script);
  assert.equal(scriptAnswer, 'text/javascript');
});

test('the main frame never leaves our origin and opens no windows', async () => {
  await app.eval(`window.location.href = 'https://example.com/'; return null`);
  await app.eval(`window.open('https://example.com/', '_blank'); return null`);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await app.eval('return window.location.origin'), 'vault://localhost');
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
});

test('downloads land in the Downloads folder under their last name component, never overwriting', async () => {
  const download = (name, text) =>
    app.eval(
      `const [name, text] = arguments;
       const url = URL.createObjectURL(new Blob([text], { type: 'application/octet-stream' }));
       const a = document.createElement('a');
       a.href = url; a.download = name;
       document.body.appendChild(a); a.click(); a.remove();
       URL.revokeObjectURL(url);
       return null;`,
      name,
      text,
    );
  const waitForFile = async (file) => {
    await app.driver.wait(async () => existsSync(file), 10_000, `${file} never appeared`);
    await new Promise((resolve) => setTimeout(resolve, 300));
  };

  await download('../../.bashrc', 'first');
  await waitForFile(path.join(app.dirs.downloads, '.bashrc'));
  await download('..\\..\\.bashrc', 'second');
  await waitForFile(path.join(app.dirs.downloads, '.bashrc (1)'));

  assert.equal(readFileSync(path.join(app.dirs.downloads, '.bashrc'), 'utf8'), 'first');
  assert.equal(readFileSync(path.join(app.dirs.downloads, '.bashrc (1)'), 'utf8'), 'second');
  assert.equal(existsSync(path.join(app.dirs.home, '.bashrc')), false);
  assert.equal(existsSync(path.join(app.dirs.root, '.bashrc')), false);
});

test('local storage survives a restart in a profile apart from the vault folder', async () => {
  await app.eval(`localStorage.setItem('vault-theme', '{"state":{"isDark":false},"version":0}'); return null`);
  app = await app.restart();
  assert.equal(
    await app.eval(`return localStorage.getItem('vault-theme')`),
    '{"state":{"isDark":false},"version":0}',
  );
  assert.ok(existsSync(path.join(app.dirs.dataHome, 'io.velloran.vault', 'webview')));
  assert.ok(!readdirSync(app.dirs.dataHome).includes('Velloran Vault'), 'the shell created the vault folder');
});

test('closing the window from the page ends the program', async () => {
  await app.eval(`window.__VELLORAN_IPC__.invoke('plugin:window|close', { label: 'main' }); return null`);
  await app.driver.wait(
    async () => {
      try {
        await app.driver.getTitle();
        return false;
      } catch {
        return true;
      }
    },
    10_000,
    'the window stayed open',
  );
});
