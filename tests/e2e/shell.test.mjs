// The desktop shell in a real window: origin and assets, the bridge and the
// grant, the file choosers, the web view's own profile, downloads, and
// navigation that never leaves our origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key, isRunning, launch, livePids, repoRoot, runningChildren, settle } from './harness.mjs';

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
  await app.waitFor('#root > *');
  await app.screenshot('shell-window');
});

test('commands round-trip through the bridge and failures reject with the native text', async () => {
  assert.equal(await app.invoke('greet', { name: 'Velloran' }), "Hello, Velloran! You've been greeted from C++!");
  // Replies travel as JSON text: whatever it escapes comes back as it was.
  const awkward = 'a "quote", a \\ backslash, \n\t\u0001, \u2028, é, 中, 😀';
  assert.equal(await app.invoke('greet', { name: awkward }), `Hello, ${awkward}! You've been greeted from C++!`);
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
    options: { filters: [{ name: 'Vault Backup', extensions: ['vault'] }] },
  });
  await app.cancelFileDialog();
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
      filters: [
        { name: 'Vault Backup', extensions: ['vault'] },
        { name: 'All Files', extensions: ['*'] },
      ],
    },
  });
  await app.answerFileDialog(target, { title: 'Export Vault Backup' });
  assert.equal(await saved, target);
});

// A command still running when its message has been taken is answered
// later, by its id; how much later must not matter. A file chooser held open
// answers late for sure; task commands answer from worker threads, some
// before their message's handler has returned and some after.
test('an answer that comes after quiet seconds lands, and so do ten thousand answers in a row', async () => {
  const file = path.join(app.dirs.home, 'held-open.vault');
  writeFileSync(file, '{}');
  const opened = app.invoke('plugin:dialog|open', { options: { title: 'Held Open' } });
  // The quiet itself is what is tested: nothing else reaches the bridge.
  await new Promise((resolve) => setTimeout(resolve, 11_000));
  await app.answerFileDialog(file, { title: 'Held Open' });
  assert.equal(await opened, file);

  const locked = (await app.call('get_vault_stats')).error;
  assert.ok(locked, 'get_vault_stats answered without a vault');
  const answers = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const ipc = window.__VELLORAN_IPC__;
    const asks = Array.from({ length: 10000 }, (_, i) =>
      (i % 2 ? ipc.invoke('get_vault_stats') : ipc.invoke('check_vault_exists')).then(
        (value) => 'value ' + JSON.stringify(value),
        (error) => 'error ' + error.message));
    Promise.all(asks).then((all) => {
      const counts = {};
      for (const answer of all) counts[answer] = (counts[answer] ?? 0) + 1;
      done(counts);
    });`);
  assert.deepEqual(answers, { 'value false': 5000, [`error ${locked}`]: 5000 });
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
  const scriptAnswer = await app.driver.executeAsyncScript(
    `
    const [src, done] = arguments;
    fetch(src + '/').then((r) => done(r.headers.get('content-type')), (e) => done(String(e)));`,
    script,
  );
  assert.equal(scriptAnswer, 'text/javascript');
});

test('served files are byte for byte the built ones', async () => {
  const dist = path.join(repoRoot, 'ui', 'dist');
  const script = await app.eval(`return document.querySelector('script[type="module"]').getAttribute('src')`);
  for (const file of ['/logo-bg.png', '/logo.png', script, '/index.html']) {
    const served = await app.driver.executeAsyncScript(
      `const [file, done] = arguments;
       fetch(file).then((r) => r.arrayBuffer()).then((buffer) => {
         let binary = '';
         for (const byte of new Uint8Array(buffer)) binary += String.fromCharCode(byte);
         done(btoa(binary));
       }, (e) => done(String(e)));`,
      file,
    );
    assert.ok(Buffer.from(served, 'base64').equals(readFileSync(path.join(dist, file))), file);
  }
});

test('the drag region reacts to presses on the marked element itself only', async () => {
  // Note the page's window operations on their way to the native side. The
  // driver's presses never hold the X server's button, so the move they ask
  // for is refused there (tests/e2e/window-manager covers real drags).
  await app.eval(`
    const handler = window.webkit.messageHandlers.velloran;
    const send = handler.postMessage.bind(handler);
    window.__sent = [];
    window.__answers = [];
    handler.postMessage = (message) => {
      if (message.cmd.startsWith('plugin:window|')) {
        window.__sent.push(message.cmd);
        return send(message).then((answer) => {
          window.__answers.push(answer);
          return answer;
        });
      }
      return send(message);
    };
    const bar = document.createElement('div');
    bar.id = 'bar';
    bar.setAttribute('data-drag-region', '');
    bar.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:48px;z-index:9999;background:#ddd';
    const child = document.createElement('button');
    child.id = 'bar-child';
    child.textContent = 'child';
    bar.append(child);
    document.body.append(bar);
    return null;`);
  const bar = await app.find('#bar');
  const sent = () => app.eval('return window.__sent.splice(0)');

  await app.driver.actions().move({ origin: bar, x: 200, y: 0 }).press().release().perform();
  assert.deepEqual(await sent(), ['plugin:window|start_dragging']);

  // Past the double-click time, so that the next press counts from one.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await app.driver.actions().move({ origin: bar, x: 200, y: 0 }).doubleClick().perform();
  assert.deepEqual(await sent(), ['plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize']);

  await app.click('#bar-child');
  await app.driver.actions().move({ origin: bar, x: 200, y: 0 }).contextClick().perform();
  assert.deepEqual(await sent(), []);
  // All three reached the native side and were answered, each with the
  // JSON text of null.
  assert.deepEqual(await app.eval('return window.__answers'), ['null', 'null', 'null']);
  await app.eval(`document.getElementById('bar').remove(); return null`);
});

test('the main frame never leaves our origin and opens no windows', async () => {
  // A reply of the native side asked for after both: the window decides on
  // a navigation or a new window before it reads the page's next message.
  const answered = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    window.location.href = 'https://example.com/';
    window.open('https://example.com/', '_blank');
    requestAnimationFrame(() => requestAnimationFrame(() =>
      window.__VELLORAN_IPC__.invoke('check_vault_exists', {}).then(
        () => requestAnimationFrame(() => requestAnimationFrame(() => done(true))),
        (e) => done(String(e)))));`);
  assert.equal(answered, true);
  assert.equal(await app.eval('return window.location.origin'), 'vault://localhost');
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
});

// Saves `text` under `name` through a download of the page, as the detail
// dialog saves a document.
const download = (name, text, type = 'application/octet-stream') =>
  app.eval(
    `const [name, text, type] = arguments;
     const url = URL.createObjectURL(new Blob([text], { type }));
     const a = document.createElement('a');
     a.href = url; a.download = name;
     document.body.appendChild(a); a.click(); a.remove();
     URL.revokeObjectURL(url);
     return null;`,
    name,
    text,
    type,
  );

test('downloads land in the Downloads folder under their last name component, never overwriting', async () => {
  // The file appears before its last byte is written.
  const waitForFile = (file, text) =>
    app.driver.wait(
      async () => existsSync(file) && readFileSync(file, 'utf8') === text,
      60_000,
      `${file} never held "${text}"`,
    );

  // A stored name that climbs out of the folder lands inside it.
  await download('../../.bashrc', 'escaped?');
  await app.driver.wait(async () => readdirSync(app.dirs.downloads).length === 1, 60_000, 'no download');
  assert.ok(!readdirSync(app.dirs.home).some((name) => name.includes('bashrc')));
  assert.deepEqual(readdirSync(app.dirs.root).sort(), ['cache', 'config', 'data', 'home']);

  await download('report.pdf', 'first');
  await waitForFile(path.join(app.dirs.downloads, 'report.pdf'), 'first');
  await download('report.pdf', 'second');
  await waitForFile(path.join(app.dirs.downloads, 'report (1).pdf'), 'second');
  assert.equal(readFileSync(path.join(app.dirs.downloads, 'report.pdf'), 'utf8'), 'first');
  assert.equal(readFileSync(path.join(app.dirs.downloads, 'report (1).pdf'), 'utf8'), 'second');
});

test('a name over 255 bytes lands shortened; a Downloads folder that cannot be used fails the download', async () => {
  const long = 'Ü'.repeat(148) + '.pdf';
  assert.equal(Buffer.byteLength(long), 300);
  const shortened = 'Ü'.repeat(125) + '.pdf';
  const numbered = 'Ü'.repeat(123) + ' (1).pdf';
  for (const [text, name] of [
    ['first', shortened],
    ['second', numbered],
  ]) {
    await download(long, text, 'application/pdf');
    const file = path.join(app.dirs.downloads, name);
    await app.driver.wait(
      async () => existsSync(file) && readFileSync(file, 'utf8') === text,
      60_000,
      `${name.length}-character name never held "${text}"`,
    );
    assert.equal(readFileSync(file, 'utf8'), text);
  }

  // A plain file where the Downloads folder should be.
  const moved = app.dirs.downloads + '.kept';
  renameSync(app.dirs.downloads, moved);
  writeFileSync(app.dirs.downloads, 'not a folder');
  try {
    await download('refused.pdf', 'nowhere', 'application/pdf');
    await app.driver.wait(
      async () => app.output.join('').includes('download failed: cannot write into'),
      60_000,
      'the failed download was not reported',
    );
    // The program still answers at once.
    assert.equal(await app.invoke('check_vault_exists'), false);
    assert.equal(readFileSync(app.dirs.downloads, 'utf8'), 'not a folder');
    assert.ok(!readdirSync(app.dirs.home).includes('refused.pdf'));
  } finally {
    rmSync(app.dirs.downloads);
    renameSync(moved, app.dirs.downloads);
  }
});

// A stand-in default handler for web and mail addresses that writes down
// every address it is given, with the processor painter's setting it got.
function catchLinks() {
  const opened = path.join(app.dirs.root, 'opened.txt');
  const catcher = path.join(app.dirs.root, 'catch-link.sh');
  writeFileSync(catcher, `#!/bin/sh\necho "$1 \${WEBKIT_SKIA_ENABLE_CPU_RENDERING-unset}" >> '${opened}'\n`, {
    mode: 0o755,
  });
  mkdirSync(path.join(app.dirs.dataHome, 'applications'), { recursive: true });
  writeFileSync(
    path.join(app.dirs.dataHome, 'applications', 'link-catcher.desktop'),
    `[Desktop Entry]\nType=Application\nName=Link Catcher\nExec=${catcher} %u\nNoDisplay=true\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
  );
  writeFileSync(
    path.join(app.dirs.configHome, 'mimeapps.list'),
    '[Default Applications]\n' +
      ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}=link-catcher.desktop\n`).join(''),
  );
  // Every call the handler was given, once each handler started so far has
  // ended (none still on its way to the file).
  const handlerRunning = () =>
    livePids().some((pid) => {
      try {
        return isRunning(pid) && readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(catcher);
      } catch {
        return false; // gone meanwhile
      }
    });
  const calls = async () => {
    await settle(handlerRunning, (running) => !running, 'the desktop handler kept running', 60_000);
    return existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n').sort() : [];
  };
  return { calls };
}

test('external links that open a new window go to the desktop handler, others stay put', async () => {
  const { calls } = catchLinks();
  await app.eval(`
    const links = [
      ['blank', 'https://example.org/blank', '_blank'],
      ['plain', 'https://example.org/plain', ''],
      ['mail', 'mailto:someone@example.org', '_blank'],
      ['own', '/index.html#own', '_blank'],
    ];
    for (const [id, href, target] of links) {
      const a = document.createElement('a');
      a.id = 'link-' + id; a.href = href; a.target = target; a.textContent = id;
      a.style.cssText = 'display:block;position:relative;z-index:9999;padding:4px';
      document.body.prepend(a);
    }
    return null;`);
  for (const id of ['blank', 'plain', 'mail', 'own']) {
    await app.click(`#link-${id}`);
  }
  const plain = await app.find('#link-plain');
  await app.driver.actions().keyDown(Key.CONTROL).click(plain).keyUp(Key.CONTROL).perform();
  // The page hands each click to the shell in turn, and the shell starts the
  // handler before it answers: once this last call has its answer, every
  // click before it has started the handler it was going to.
  await app.invoke('plugin:opener|open_url', { url: 'https://example.org/last' });

  // The window itself paints on the processor here; the browser it starts
  // is left to its own choice.
  assert.deepEqual(await calls(), [
    'https://example.org/blank unset',
    'https://example.org/last unset',
    'https://example.org/plain unset',
    'mailto:someone@example.org unset',
  ]);
  assert.equal(await app.eval('return window.location.origin'), 'vault://localhost');
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
});

test('local storage survives a restart in a profile apart from the vault folder', async () => {
  await app.eval(`localStorage.setItem('vault-theme', '{"state":{"isDark":false},"version":0}'); return null`);
  app = await app.restart();
  assert.equal(await app.eval(`return localStorage.getItem('vault-theme')`), '{"state":{"isDark":false},"version":0}');
  assert.ok(existsSync(path.join(app.dirs.dataHome, 'io.velloran.vault', 'webview')));
  assert.ok(!readdirSync(app.dirs.dataHome).includes('Velloran Vault'), 'the shell created the vault folder');
});

// The web processes of a window's program.
const pageProcesses = (window) =>
  runningChildren(runningChildren(window.driverPid)[0]).filter((pid) =>
    readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'),
  );

// The e2e screens are Xvfb's, whose GL is Mesa's llvmpipe.
test('on a GL that runs on the processor the page is drawn without compositing and painted on the processor, unless the user chose', async () => {
  const painting = async (env) => {
    const window = await launch({ env });
    try {
      await window.framesDrawn(5);
      const [page] = pageProcesses(window);
      const setting = readFileSync(`/proc/${page}/environ`, 'utf8')
        .split('\0')
        .find((entry) => entry.startsWith('WEBKIT_SKIA_ENABLE_CPU_RENDERING='));
      const threads = readdirSync(`/proc/${page}/task`).map((task) =>
        readFileSync(`/proc/${page}/task/${task}/comm`, 'utf8').trim(),
      );
      // What the engine tells the page: 3D transforms exist only where it composites.
      const composited = await window.eval(`return matchMedia('(-webkit-transform-3d)').matches`);
      return { setting, gpuPainters: threads.filter((name) => name === 'SkiaGPUWorker').length, composited };
    } finally {
      await window.quit();
    }
  };
  const display = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: undefined, WEBKIT_DISABLE_COMPOSITING_MODE: undefined };
  assert.deepEqual(await painting(display), {
    setting: 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=1',
    gpuPainters: 0,
    composited: false,
  });
  const painter = await painting({ ...display, WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0' });
  assert.equal(painter.setting, 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=0');
  assert.equal(painter.composited, false);
  assert.deepEqual(await painting({ ...display, WEBKIT_DISABLE_COMPOSITING_MODE: '0' }), {
    setting: 'WEBKIT_SKIA_ENABLE_CPU_RENDERING=1',
    gpuPainters: 0,
    composited: true,
  });
});

test('closing the window from the page ends the program', async () => {
  // The window may be gone before the driver hears back from this script.
  await app
    .eval(`window.__VELLORAN_IPC__.invoke('plugin:window|close', { label: 'main' }); return null`)
    .catch(() => undefined);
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

test('quitting a window whose page crashed ends the program too', async () => {
  const crashed = await launch();
  const [program] = runningChildren(crashed.driverPid);
  const pages = pageProcesses(crashed);
  assert.equal(pages.length, 1, 'one web process');
  process.kill(Number(pages[0]), 'SIGKILL');
  // The driver drops the session once it hears of the crash.
  await crashed.driver.wait(
    () =>
      crashed.driver.getTitle().then(
        () => false,
        () => true,
      ),
    10_000,
    'the session outlived its page',
  );
  // The driver says only "page crash or hang"; the program tells why.
  const ended = await settle(
    () => crashed.output.join('').match(/velloran-vault: the page's process ended: .*/)?.[0],
    (line) => line !== undefined,
    "the program's word on its page's end",
    30_000,
  );
  assert.equal(ended, "velloran-vault: the page's process ended: it crashed");
  await crashed.quit();
  assert.ok(!isRunning(program), 'the program outlived its driver');
});
