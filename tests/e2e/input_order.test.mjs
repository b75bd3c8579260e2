// Input keeps its order on a machine that every core of is busy: what is
// typed into a field and then clicked away from is saved as it was typed, in
// the field it was typed into, once. Keys and clicks go through the X server
// (xdotool) in one burst, as fast as a user's hands, while busy loops of the
// test's own keep every core loaded. Every key and click of the test goes
// through the server; the driver only reads the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import os from 'node:os';
import { promisify } from 'node:util';
import { settle } from './harness.mjs';
import { MASTER, launchVault } from './vaultScreens.mjs';

const run = promisify(execFile);
const xdotool = async (...args) => (await run('xdotool', args.map(String))).stdout.trim();
const LIMIT = 120_000;
const TRIES = 10;

let app;
let windowAt;
const loops = [];

before(async () => {
  app = await launchVault();
  await app.invoke('initialize_vault', { masterPassword: MASTER });
  await app.reload();
  const id = (
    await settle(
      () => xdotool('search', '--onlyvisible', '--name', '^Velloran Vault$').catch(() => ''),
      (found) => found.split('\n').filter(Boolean).length === 1,
      'the window on screen',
      LIMIT,
    )
  ).trim();
  const shell = await xdotool('getwindowgeometry', '--shell', id);
  const value = (key) => Number(shell.match(new RegExp(`^${key}=(\\d+)`, 'm'))[1]);
  windowAt = { x: value('X'), y: value('Y') };
  await xdotool('mousemove', ...(await centre('input[aria-label="Master password"]')), 'click', 1);
  await xdotool('type', '--delay', 15, MASTER);
  await xdotool('key', 'Return');
  await app.waitForDashboard();
  for (let i = 0; i < os.availableParallelism(); i++) {
    loops.push(spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  }
});

after(async () => {
  for (const loop of loops) loop.kill('SIGKILL');
  await app?.quit();
});

// The centre of an element, on the screen.
async function centre(css, text) {
  await app.waitFor(css, { timeout: LIMIT });
  const element = await app.eval(
    `return [...document.querySelectorAll(arguments[0])].find((e) => !arguments[1] || e.textContent.trim() === arguments[1]);`,
    css,
    text,
  );
  await app.waitForClickable(element, { timeout: LIMIT });
  const r = await app.eval(
    `const r = arguments[0].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    element,
  );
  return [Math.round(windowAt.x + r.x), Math.round(windowAt.y + r.y)];
}

// The keys the page was given, in order, with the server's own repeats: on
// a loaded machine xdotool may be kept from letting a key go in time, and
// the server repeats it, as it would for a user who held it. A repeat
// belongs to the field of the key it repeats.
const RECORD_KEYS = `
  window.__keys = [];
  if (!window.__recordsKeys) window.addEventListener('keydown', (e) => window.__keys.push([e.key, e.repeat]), true);
  window.__recordsKeys = true;`;

const presses = (keys) => keys.filter(([, repeat]) => !repeat).length;

function typedInto(keys, firstLength) {
  const typed = ['', ''];
  let pressed = 0;
  for (const [key, repeat] of keys) {
    if (!repeat) pressed++;
    typed[pressed > firstLength ? 1 : 0] += key;
  }
  return typed;
}

test(`a note typed and saved by real keys and clicks is stored once, as typed, in ${TRIES} of ${TRIES} tries`, async (t) => {
  const wrong = [];
  for (let i = 0; i < TRIES; i++) {
    const title = `title ${i} typed second`;
    const content = `content ${i} typed first`;
    const before = new Set((await app.invoke('get_all_items')).map((item) => item.id));
    await xdotool('mousemove', ...(await centre('button', 'Add Item')), 'click', 1);
    await app.waitForSteady('[role=dialog]', { timeout: LIMIT });
    const contentAt = await centre('textarea[placeholder="Enter your note content..."]');
    const titleAt = await centre('input[placeholder="Enter note title"]');
    const createAt = await centre('[role=dialog] button', 'Create Note');
    await app.eval(RECORD_KEYS);
    // One burst, without waiting for the page: the server takes the keys
    // and clicks in this order, and the window gets them as fast as it
    // reads them. (xdotool's "type" takes every word after it as text.)
    await xdotool('mousemove', ...contentAt, 'click', 1);
    await xdotool('type', '--delay', 15, content);
    await xdotool('mousemove', ...titleAt, 'click', 1);
    await xdotool('type', '--delay', 15, title);
    await xdotool('mousemove', ...createAt, 'click', 1);
    // Copies saved by a stray key would come after the first: the list is
    // read once every key has reached the page.
    const keys = await settle(
      () => app.eval('return window.__keys'),
      (seen) => presses(seen) === content.length + title.length,
      'the typed keys',
      LIMIT,
    );
    const [typedContent, typedTitle] = typedInto(keys, content.length);
    const closed = await app.waitForGone('[role=dialog]', { timeout: 30_000 }).then(
      () => true,
      () => false,
    );
    if (!closed) await xdotool('key', 'Escape');
    await app.waitForGone('[role=dialog]', { timeout: LIMIT });
    const stored = [];
    for (const item of (await app.invoke('get_all_items')).filter((item) => !before.has(item.id))) {
      stored.push({ title: item.title, content: (await app.invoke('decrypt_note_data', { id: item.id })).content });
    }
    if (!closed || JSON.stringify(stored) !== JSON.stringify([{ title: typedTitle, content: typedContent }])) {
      wrong.push({ try: i, closed, stored, typed: [typedTitle, typedContent] });
    }
    await app.waitForGone('[aria-label="Close notification"]', { timeout: LIMIT });
  }
  t.diagnostic(`wrong tries: ${JSON.stringify(wrong)}`);
  assert.deepEqual(wrong, []);
});
