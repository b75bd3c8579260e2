// One window per data folder, under a window manager: a second start of the
// program on the same folder brings the running window to the front and
// ends at once, leaving that window as it was; another folder gets a window
// of its own.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { environmentFor, launch, programPath, settle } from '../harness.mjs';
import { launchVault } from '../vaultScreens.mjs';
import { waitForRest } from '../at_rest.mjs';

const run = promisify(execFile);
// What the window manager and the program are given to answer on a machine
// that every core of is busy with other work.
const LIMIT = 30_000;
const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();
const programWindows = async () =>
  (await xdotool('search', '--onlyvisible', '--class', '^io\\.velloran\\.vault$').catch(() => ''))
    .split('\n')
    .filter(Boolean);

let app;
let id;

const netState = async () => (await run('xprop', ['-id', id, '_NET_WM_STATE'])).stdout.replace(/^.*= ?/, '').trim();

// Each test has a window and a vault of its own.
beforeEach(async () => {
  app = await launchVault();
  await app.openFilledVault([['create_note', { title: 'Kept', content: 'still here', isMarkdown: false }]]);
  // The toast of the unlock lies over the dashboard's buttons until it goes.
  await app.closeToasts();
  await app.waitForGone('[aria-label="Close notification"]', { timeout: LIMIT });
  await waitForRest(app);
  await app.eval('window.__sameDocument = true; return null');
  [id] = await settle(programWindows, (ids) => ids.length === 1, 'one window of the program', LIMIT);
});

afterEach(async () => {
  await app?.quit();
  app = undefined;
});

test('a second start on the same data folder raises the first window and ends at once', async (t) => {
  await app.invoke('plugin:window|minimize', { label: 'main' });
  await settle(netState, (s) => s.includes('_NET_WM_STATE_HIDDEN'), 'minimised', LIMIT);

  const started = Date.now();
  // As a launcher starts it, with a startup notification for the window that will show.
  const env = { ...environmentFor(app.dirs), DESKTOP_STARTUP_ID: 'second-start-1' };
  const second = spawn(programPath, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const errors = [];
  second.stderr.on('data', (chunk) => errors.push(String(chunk)));
  const ended = new Promise((resolve) => second.once('exit', (code, signal) => resolve({ code, signal })));
  let timer;
  const limit = new Promise((resolve) => (timer = setTimeout(() => resolve('still running'), LIMIT)));
  try {
    const result = await Promise.race([ended, limit]);
    assert.deepEqual(result, { code: 0, signal: null }, `the second start did not end: ${errors.join('')}`);
    t.diagnostic(`the second start ended after ${Date.now() - started} ms`);
  } finally {
    clearTimeout(timer);
    if (second.exitCode === null && second.signalCode === null) second.kill('SIGKILL');
  }

  await settle(netState, (s) => !s.includes('_NET_WM_STATE_HIDDEN'), 'shown again', LIMIT);
  await settle(
    async () => (await xdotool('getactivewindow').catch(() => '')) === id,
    Boolean,
    'given the focus',
    LIMIT,
  );
  assert.deepEqual(await programWindows(), [id]);
  // The launch's notification went to the window that showed.
  assert.match((await run('xprop', ['-id', id, '_NET_STARTUP_ID'])).stdout, /= "second-start-1"$/m);
  // The same page, still unlocked, on the same vault.
  assert.equal(await app.eval('return window.__sameDocument === true'), true);
  assert.deepEqual(await app.rowTitles(), ['Kept']);
  const items = await app.invoke('get_all_items');
  assert.deepEqual(
    items.map((item) => item.title),
    ['Kept'],
  );
});

test('a start on another data folder opens its own window', async () => {
  await xdotool('windowactivate', '--sync', id);
  const other = await launch();
  try {
    assert.equal(await other.invoke('check_vault_exists'), false);
    assert.equal((await programWindows()).length, 2);
  } finally {
    await other.quit();
  }
  assert.deepEqual(await app.rowTitles(), ['Kept']);
});
