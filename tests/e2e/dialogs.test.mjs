// The four dialogs in the real window: a toast raised while one is open lies
// on top of it and can be closed without touching the dialog, each dialog
// holds the keyboard while it is open (it takes the focus, Tab and Shift+Tab
// stay inside, and the focus goes back to its opener on closing), and every
// text in it can be read in both themes over the charts and tabs behind it.
// Each test has a window and vault of its own.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { belowNeed, describeBox, measureContrast } from './contrast.mjs';
import { By, Key, findAll } from './harness.mjs';
import { launchVault } from './vaultScreens.mjs';

let app;

beforeEach(async () => {
  app = await launchVault();
  await app.openFilledVault([
    ['create_note', { title: 'Groceries', content: 'Eggs', isMarkdown: false }],
    ['create_password', { title: 'Mail account', username: 'ann@example.com', password: 'pw-1234' }],
  ]);
  // The toasts of the set-up go, so that each test sees only its own.
  await app.closeToasts();
});

afterEach(async () => {
  await app?.quit();
  app = undefined;
});

const rowButton = (title, label) =>
  app.driver.findElement(
    By.xpath(`//*[@data-testid='item-row'][.//h3[normalize-space(.)='${title}']]//button[@aria-label='${label}']`),
  );

// What the window shows at the centre of the newest toast titled `title`,
// once the toast has slid into place: whether that point belongs to the
// toast, and what is there; or { gone: true } when the toast left before it
// settled. The page itself watches frame by frame from before the toast is
// raised.
const watchToast = (title) =>
  app.eval(
    `const title = arguments[0];
     const watch = { result: undefined };
     window.__toastWatch = watch;
     const deadline = performance.now() + 100000;
     let last = null;
     let still = 0;
     let seen = false;
     const look = () => {
       const toast = [...document.querySelectorAll('[role=status], [role=alert]')]
         .filter((t) => t.querySelector('.font-semibold')?.textContent === title).at(-1);
       if (!toast) return null;
       const box = toast.getBoundingClientRect();
       const x = box.left + box.width / 2;
       const y = box.top + box.height / 2;
       const hit = document.elementFromPoint(x, y);
       const close = toast.querySelector('[aria-label="Close notification"]');
       const closeBox = close.getBoundingClientRect();
       const closeHit = document.elementFromPoint(closeBox.left + closeBox.width / 2, closeBox.top + closeBox.height / 2);
       return { place: [x, y].join(), inside: box.right <= innerWidth,
                onTop: toast.contains(hit), close, closeReady: close.contains(closeHit),
                hit: hit && (hit.closest('[role=dialog]') ? 'the dialog' : hit.outerHTML.slice(0, 120)) };
     };
     const frame = () => {
       if (window.__toastWatch !== watch) return;
       const now = look();
       if (now) seen = true;
       else if (seen) return (watch.result = { gone: true });
       still = now && last && now.inside && now.closeReady && now.place === last.place ? still + 1 : 0;
       last = now;
       if (still >= 5) watch.result = now;
       else if (performance.now() > deadline) watch.result = null;
       else requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);
     return null;`,
    title,
  );

async function toastAt(title) {
  const { at } = await app.driver.wait(
    async () => {
      // The driver hands an undefined back as null.
      const { done, result } = await app.eval(
        'const watch = window.__toastWatch; return { done: watch.result !== undefined, result: watch.result ?? null };',
      );
      return done && { at: result };
    },
    120_000,
    `the page never reported on "${title}"`,
  );
  assert.ok(at, `"${title}" never settled in place`);
  return at;
}

// Holds the vault file's write lock from another connection, so the next
// deletion waits out its busy timeout and fails. Resolves once the lock is
// held (sqlite3 answers the query after the BEGIN), with its release.
async function lockVaultFile() {
  const sqlite = spawn('sqlite3', [path.join(app.vaultDir, 'vault.db')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => sqlite.once('exit', resolve));
  const release = () => {
    sqlite.stdin.end('ROLLBACK;\n.quit\n');
    return exited;
  };
  let heard = '';
  const held = new Promise((resolve, reject) => {
    sqlite.stdout.on('data', (chunk) => {
      heard += chunk;
      if (heard.includes('lock-held')) resolve();
    });
    exited.then((code) => reject(new Error(`sqlite3 ended (${code}) before it held the lock: ${heard}`)));
  });
  sqlite.stdin.write("BEGIN IMMEDIATE;\nSELECT 'lock-held';\n");
  await held;
  return release;
}

const dialogs = [
  {
    name: 'item creation',
    toast: 'Missing fields',
    open: () => app.openAddDialog(),
    raise: async () => {
      await app.fill('Enter note title', 'Half typed');
      await app.clickButton('Create Note');
      return 'Missing fields';
    },
    kept: async () =>
      assert.equal(await (await app.find('[placeholder="Enter note title"]')).getAttribute('value'), 'Half typed'),
  },
  {
    name: 'item detail',
    toast: 'Copied to clipboard',
    open: async () => {
      await app.openItem('Mail account');
      await app.waitFor('[data-testid=username-value]');
    },
    raise: async () => {
      await app.waitFor('[data-testid=username-value]');
      await app.clickButton('Copy username');
      return 'Copied to clipboard';
    },
  },
  {
    name: 'backup',
    toast: 'Password required',
    open: async () => {
      await app.clickButton('Backup & Restore');
      await app.waitFor('[role=dialog]');
      await app.waitForSteady('[role=dialog]');
    },
    raise: async () => {
      await app.clickButton('Export Vault Backup');
      return 'Password required';
    },
  },
  {
    name: 'delete confirmation',
    toast: 'Delete failed',
    open: async () => {
      await app.clickElement(await rowButton('Groceries', 'Delete'));
      await app.waitFor('[role=dialog]');
      await app.waitForSteady('[role=dialog]');
    },
    raise: async () => {
      const unlock = await lockVaultFile();
      try {
        await app.clickButton('Delete');
        await app.waitForToast('Delete failed', 60_000);
      } finally {
        await unlock();
      }
      return 'Delete failed';
    },
  },
];

// Holds back the page's timers of three seconds or more (the toasts' own
// time-outs) until the returned release: a toast then goes only when its
// close button works.
const holdToastTimers = async () => {
  await app.eval(`
    const real = window.setTimeout;
    window.__heldTimers = { real };
    window.setTimeout = (callback, delay, ...rest) =>
      Number(delay) >= 3000 ? 0 : real(callback, delay, ...rest);
    return null;`);
  return () => app.eval('window.setTimeout = window.__heldTimers.real; return null');
};

test('a toast raised inside each dialog lies on top of it, and closing it leaves the dialog open', async () => {
  for (const dialog of dialogs) {
    await dialog.open();
    const title = dialog.toast;
    const release = await holdToastTimers();
    try {
      await watchToast(title);
      await dialog.raise();
      const at = await toastAt(title);
      assert.ok(!at.gone, `${dialog.name}: "${title}" left by itself`);
      assert.ok(at.onTop, `${dialog.name}: at the centre of "${title}" the window shows ${at.hit}`);
      await at.close.click();
      await app.driver.wait(
        async () => !(await app.toastTitles()).includes(title),
        60_000,
        `${dialog.name}: "${title}" stayed after its close button was clicked`,
      );
    } finally {
      await release();
    }
    assert.equal((await findAll(app.driver, By.css('[role=dialog]'))).length, 1, `${dialog.name}: the dialog closed`);
    await dialog.kept?.();
    await app.closeDialog();
  }
});

// A short description of the focused element, and whether it is inside the
// open dialog.
const focused = () =>
  app.eval(`const e = document.activeElement;
    return { inDialog: !!e.closest('[role=dialog]'),
             name: e.tagName + ' ' + (e.getAttribute('aria-label') || e.getAttribute('placeholder') || e.textContent.trim().slice(0, 30)) };`);
const press = async (...keys) =>
  app.driver
    .actions()
    .sendKeys(...keys)
    .perform();
const shiftTab = () => app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

test('each dialog takes the focus, keeps Tab and Shift+Tab inside, and gives the focus back to its opener', async () => {
  const cases = [
    {
      name: 'item creation',
      opener: () => app.driver.findElement(By.xpath("//button[normalize-space(.)='Add Item']")),
      first: 'INPUT Enter note title',
    },
    { name: 'item detail', opener: () => rowButton('Mail account', 'Open'), first: 'BUTTON Close' },
    {
      name: 'backup',
      opener: () => app.find('button[aria-label="Backup & Restore"]'),
      first: 'INPUT Enter password to encrypt backup',
    },
    { name: 'delete confirmation', opener: () => rowButton('Mail account', 'Delete'), first: 'BUTTON Close' },
  ];
  for (const c of cases) {
    // Opened from the keyboard, as someone without a mouse does.
    const opener = await c.opener();
    await app.eval('arguments[0].focus()', opener);
    const openerName = (await focused()).name;
    await press(Key.ENTER);
    await app.waitFor('[role=dialog]');
    await app.waitForSteady('[role=dialog]');
    assert.equal((await focused()).name, c.first, `${c.name}: focus on opening`);

    // Forward round: every stop is inside, and the round comes back.
    const round = [];
    for (let i = 0; i < 40; i++) {
      await press(Key.TAB);
      const now = await focused();
      assert.ok(now.inDialog, `${c.name}: Tab ${i + 1} left the dialog for ${now.name}`);
      if (now.name === c.first) break;
      round.push(now.name);
    }
    assert.equal((await focused()).name, c.first, `${c.name}: Tab never came back round`);
    assert.ok(round.length >= 1, `${c.name}: only one stop`);

    // Backwards from the first stop: to the last one, then on down.
    await shiftTab();
    assert.equal((await focused()).name, round.at(-1), `${c.name}: Shift+Tab from the first stop`);
    if (round.length >= 2) {
      await shiftTab();
      assert.equal((await focused()).name, round.at(-2), `${c.name}: Shift+Tab again`);
    }

    await app.closeDialog();
    assert.equal((await focused()).name, openerName, `${c.name}: focus after closing`);
  }
});

// Opened by a script click, which leaves the page where it was scrolled.
const quietly = async (element, ready) => {
  await app.eval('arguments[0].click()', await element());
  await app.waitFor(ready);
  await app.waitForSteady('[role=dialog]');
};
const contrastCases = [
  {
    name: 'item creation',
    open: () =>
      quietly(
        () => app.driver.findElement(By.xpath("//button[normalize-space(.)='Add Item']")),
        '[role=dialog] textarea',
      ),
  },
  { name: 'note detail', open: () => quietly(() => rowButton('Groceries', 'Open'), '[data-testid=note-content]') },
  {
    name: 'password detail',
    open: () => quietly(() => rowButton('Mail account', 'Open'), '[data-testid=username-value]'),
  },
  {
    name: 'backup',
    open: () => quietly(() => app.find('button[aria-label="Backup & Restore"]'), '[role=dialog] input'),
  },
  { name: 'delete confirmation', open: () => quietly(() => rowButton('Groceries', 'Delete'), '[role=dialog]') },
];

test('every text of each dialog reaches 4.5:1 (3:1 when large) against what the window draws behind it, in both themes', async () => {
  const below = [];
  for (const theme of ['dark', 'light']) {
    if (theme === 'light') {
      await app.clickButton('Settings');
      await app.clickButton('Light Mode');
      await app.clickButton('Back');
      await app.waitForDashboard();
    }
    for (const dialog of contrastCases) {
      // The dashboard's selected tab, the brightest thing on the page, lies
      // behind the middle of the dialog.
      await app.eval(`document.querySelector('[role=tab][aria-selected=true]').scrollIntoView({ block: 'center' })`);
      await dialog.open();
      const results = await measureContrast(app, `dialog-contrast-${theme}-${dialog.name}`);
      // The dialog's own texts, not the page's around it, make the floor.
      const own = results.filter((r) => r.inDialog).length;
      assert.ok(own >= 3, `${theme} ${dialog.name}: only ${own} text boxes of the dialog measured`);
      for (const r of belowNeed(results)) below.push(`${theme} ${dialog.name}: ${describeBox(r)}`);
      await app.closeDialog();
    }
  }
  assert.deepEqual(below, []);
});
