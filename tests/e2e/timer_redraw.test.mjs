// A change that comes from a timer of the page reaches the screen by itself:
// no input, no script of the test and no moving pixel keeps the page
// drawing. The window runs on an X server of its own whose screen Xvfb keeps
// in a file (-fbdir), read here as the X server has it, not as WebDriver's
// screenshot would draw it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { runningChildren, settle } from './harness.mjs';
import { waitForRest } from './at_rest.mjs';
import { MASTER, launchVault } from './vaultScreens.mjs';

let xvfb;
let fbdir;
let display;
let app;

before(async () => {
  fbdir = mkdtempSync(path.join(os.tmpdir(), 'velloran-fb-'));
  xvfb = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset', '-fbdir', fbdir],
    {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    },
  );
  display = await new Promise((resolve, reject) => {
    let heard = '';
    xvfb.stdio[3].on('data', (chunk) => {
      heard += chunk;
      if (heard.includes('\n')) resolve(heard.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it took a display`)));
  });
  app = await launchVault({ env: { DISPLAY: `:${display}` } });
});

after(async () => {
  await app?.quit();
  xvfb?.kill();
  if (fbdir) rmSync(fbdir, { recursive: true, force: true });
});

// The screen as Xvfb holds it now (a copy: the file changes under its reader): an XWD image of 32-bit pixels.
function grab() {
  const file = readFileSync(path.join(fbdir, 'Xvfb_screen0'));
  const field = (i) => file.readUInt32BE(i * 4);
  const [headerSize, , , , width, height] = [0, 1, 2, 3, 4, 5].map(field);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const colours = field(19);
  assert.equal(bitsPerPixel, 32, 'an X screen of 32-bit pixels');
  const start = headerSize + colours * 12;
  return { width, height, at: (x, y) => file.readUInt32LE(start + y * bytesPerLine + x * 4) & 0xffffff };
}

// How far the box of the screen differs from the same box of `base`: the
// mean difference of its pixels' channels.
function difference(base, now, box) {
  let sum = 0;
  let count = 0;
  for (let y = box.top; y < box.bottom; y++) {
    for (let x = box.left; x < box.right; x++) {
      const a = base.at(x, y);
      const b = now.at(x, y);
      for (let shift = 0; shift < 24; shift += 8) sum += Math.abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff));
      count += 3;
    }
  }
  return sum / count;
}

// Where the program's window lies on the screen.
async function windowOrigin() {
  const [program] = runningChildren(app.driverPid);
  const xdotool = (...args) =>
    promisify(execFile)('xdotool', args, { env: { ...process.env, DISPLAY: `:${display}` } }).then(({ stdout }) =>
      stdout.trim(),
    );
  const [id] = (await xdotool('search', '--onlyvisible', '--pid', program)).split('\n');
  const geometry = await xdotool('getwindowgeometry', '--shell', id);
  const value = (name) => Number(geometry.match(new RegExp(`^${name}=(\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y') };
}

const TOAST = `const toast = [...document.querySelectorAll('[role=status], [role=alert]')].find(
    (t) => t.querySelector('.font-semibold')?.textContent === 'Invalid password');
  if (!toast) return null;
  const r = toast.getBoundingClientRect();
  return [r.left, r.top, r.right, r.bottom].map(Math.round);`;

test('a toast that closes by its own timer leaves the X screen with no input and nothing moving', async () => {
  await app.invoke('initialize_vault', { masterPassword: MASTER });
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]');
  await waitForRest(app);
  const origin = await windowOrigin();
  const before = grab();

  // A wrong password raises "Invalid password", which closes itself.
  await app.unlock('not the password');
  const [left, top, right, bottom] = await settle(
    async () => [await app.eval(TOAST), await app.eval(TOAST)],
    ([a, b]) => a && JSON.stringify(a) === JSON.stringify(b),
    'the toast never held still',
    60_000,
  ).then(([a]) => a);
  const box = { left: left + origin.x, top: top + origin.y, right: right + origin.x, bottom: bottom + origin.y };
  const shown = await settle(
    () => difference(before, grab(), box),
    (d) => d > 8,
    'the toast never reached the X screen',
    60_000,
  );

  // From here on nothing reaches the page but its own timer.
  await settle(
    () => difference(before, grab(), box),
    (d) => d < shown / 8,
    'the X screen still shows the toast after its timer closed it',
    60_000,
  );
  // What left the screen is the toast, on its way out of the page.
  await settle(
    () => app.eval(TOAST),
    (rect) => rect === null,
    'the toast stayed in the page',
    60_000,
  );
});
