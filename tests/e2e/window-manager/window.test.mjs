// The window as a window manager sees it (scripts/e2e.sh runs this file under
// openbox): its X11 identity, resizing from its edges, moving from the title
// bar, and the title bar's buttons reaching the native window. Pointer
// input goes through the X server (xdotool), as a user's would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launch, settle } from '../harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let app;
let id;

const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();
const xprop = async (...args) => (await run('xprop', ['-id', id, ...args])).stdout;

async function geometry() {
  const shell = await xdotool('getwindowgeometry', '--shell', id);
  const value = (key) => Number(shell.match(new RegExp(`^${key}=(\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

const netState = async () => (await xprop('_NET_WM_STATE')).replace(/^.*= ?/, '').trim();

// A press, a motion in steps, a release: what a hand on the mouse does.
async function drag([x0, y0], [x1, y1], { steps = 8 } = {}) {
  await xdotool('mousemove', '--sync', String(x0), String(y0));
  await sleep(150);
  await xdotool('mousedown', '1');
  await sleep(150);
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(x0 + ((x1 - x0) * i) / steps);
    const y = Math.round(y0 + ((y1 - y0) * i) / steps);
    await xdotool('mousemove', String(x), String(y));
    await sleep(40);
  }
  await sleep(150);
  await xdotool('mouseup', '1');
  await sleep(300);
}

async function restoreSize() {
  await app.eval('return null');
  const { width, height } = await geometry();
  if (width === 1200 && height === 800) return;
  await xdotool('windowsize', '--sync', id, '1200', '800');
  await settle(geometry, (g) => g.width === 1200 && g.height === 800, 'size back to 1200 x 800');
}

before(async () => {
  app = await launch();
  await app.waitFor('[data-drag-region]');
  id = (await xdotool('search', '--onlyvisible', '--name', '^Velloran Vault$')).split('\n')[0];
  assert.ok(id, 'no window named Velloran Vault');
  // Away from the screen's edges, so that drags have room on every side.
  await xdotool('windowmove', '--sync', id, '100', '80');
  await settle(geometry, (g) => g.x === 100 && g.y === 80, 'window at 100, 80');
});

after(async () => {
  await app?.quit();
});

test('the native window: class, title, no frame, 1200 x 800, at least 800 x 600', async () => {
  const props = await xprop('WM_CLASS', '_NET_WM_NAME', '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS', '_NET_FRAME_EXTENTS');
  // Both parts match the desktop entry's StartupWMClass.
  assert.match(props, /^WM_CLASS\(STRING\) = "io\.velloran\.vault", "io\.velloran\.vault"$/m);
  assert.match(props, /^_NET_WM_NAME\(UTF8_STRING\) = "Velloran Vault"$/m);
  // Motif hints: flags with the decorations bit, and no decorations.
  const motif = props
    .match(/^_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)$/m)[1]
    .split(', ')
    .map(Number);
  assert.ok(motif[0] & 2, `decorations hint not set: ${motif}`);
  assert.equal(motif[2], 0);
  assert.match(props, /program specified minimum size: 800 by 600/);
  assert.match(props, /^_NET_FRAME_EXTENTS\(CARDINAL\) = 0, 0, 0, 0$/m);
  const { width, height } = await geometry();
  assert.deepEqual([width, height], [1200, 800]);
});

test('dragging an edge or a corner resizes the window, never below 800 x 600', async () => {
  const cases = [
    // where the press lands, relative to the window: [from x, from y] -> by [dx, dy]
    { name: 'right edge', at: (g) => [g.width - 2, g.height / 2], by: [150, 0], size: [1350, 800] },
    { name: 'bottom edge', at: (g) => [g.width / 2, g.height - 2], by: [0, 90], size: [1200, 890] },
    { name: 'bottom-right corner', at: (g) => [g.width - 2, g.height - 2], by: [-100, -60], size: [1100, 740] },
    { name: 'right edge past the minimum', at: (g) => [g.width - 2, g.height / 2], by: [-900, 0], size: [800, 800] },
    { name: 'bottom edge past the minimum', at: (g) => [g.width / 2, g.height - 2], by: [0, -700], size: [1200, 600] },
  ];
  for (const c of cases) {
    await restoreSize();
    const g = await geometry();
    const [x, y] = c.at(g).map(Math.round);
    await drag([g.x + x, g.y + y], [g.x + x + c.by[0], g.y + y + c.by[1]]);
    const after = await settle(geometry, (n) => n.width === c.size[0] && n.height === c.size[1], `${c.name}: size`);
    // The page follows the native size.
    await settle(
      () => app.eval('return [window.innerWidth, window.innerHeight]'),
      (inner) => inner[0] === after.width && inner[1] === after.height,
      `${c.name}: page size`,
    );
  }
  await app.screenshot('window-after-resize');
  await restoreSize();
});

test('the left and top edges resize from their own side', async () => {
  await restoreSize();
  const g = await geometry();
  await drag([g.x + 2, g.y + 300], [g.x + 2 + 100, g.y + 300]);
  const narrower = await settle(geometry, (n) => n.width === 1100, 'left edge: width');
  assert.equal(narrower.x, g.x + 100);
  await drag([narrower.x + 500, narrower.y + 2], [narrower.x + 500, narrower.y + 2 + 50]);
  const lower = await settle(geometry, (n) => n.height === 750, 'top edge: height');
  assert.equal(lower.y, g.y + 50);
  await xdotool('windowmove', '--sync', id, '100', '80');
  await restoreSize();
});

test('a press on the title bar moves the window only while the button is held', async () => {
  await restoreSize();
  const start = await geometry();
  const bar = [start.x + 600, start.y + 24];

  await drag(bar, [bar[0] + 120, bar[1] + 70]);
  const moved = await settle(geometry, (n) => n.x === start.x + 120 && n.y === start.y + 70, 'moved by the drag');

  // A click that is over before the move could start leaves the window
  // where it is, however the pointer goes on.
  const here = [moved.x + 600, moved.y + 24];
  await xdotool('mousemove', '--sync', String(here[0]), String(here[1]));
  await xdotool('click', '1');
  await sleep(300);
  for (const [dx, dy] of [
    [60, 40],
    [150, 90],
    [200, 120],
  ]) {
    await xdotool('mousemove', String(here[0] + dx), String(here[1] + dy));
    await sleep(100);
  }
  await sleep(500);
  const still = await geometry();
  assert.deepEqual([still.x, still.y], [moved.x, moved.y]);

  await xdotool('windowmove', '--sync', id, '100', '80');
  await settle(geometry, (g) => g.x === 100 && g.y === 80, 'window back at 100, 80');
});

test('the title bar buttons maximise, restore and minimise the native window', async () => {
  await restoreSize();
  await app.click('button[aria-label="Maximize"]');
  await settle(
    netState,
    (s) => s.includes('_NET_WM_STATE_MAXIMIZED_HORZ') && s.includes('_NET_WM_STATE_MAXIMIZED_VERT'),
    'maximised state',
  );
  const full = await settle(geometry, (g) => g.width === 1600 && g.height === 1000, 'maximised size');
  assert.equal(await app.invoke('plugin:window|is_maximized', {}), true);
  await app.screenshot('window-maximized');

  // While maximised the edges do not resize.
  await drag([full.x + full.width - 2, full.y + 500], [full.x + full.width - 300, full.y + 500]);
  const unchanged = await geometry();
  assert.deepEqual([unchanged.width, unchanged.height], [1600, 1000]);

  // Restore, once the button has settled.
  await app.waitFor('button[aria-label="Restore"]:not([disabled])');
  await app.click('button[aria-label="Restore"]');
  await settle(netState, (s) => !s.includes('MAXIMIZED'), 'restored state');
  await settle(geometry, (g) => g.width === 1200 && g.height === 800, 'restored size');
  assert.equal(await app.invoke('plugin:window|is_maximized', {}), false);

  await app.click('button[aria-label="Minimize"]');
  await settle(netState, (s) => s.includes('_NET_WM_STATE_HIDDEN'), 'minimised state');
  assert.match(await xprop('WM_STATE'), /window state: Iconic/);

  await xdotool('windowactivate', '--sync', id);
  await settle(netState, (s) => !s.includes('_NET_WM_STATE_HIDDEN'), 'shown again');
});

test('a double press on the title bar maximises and restores', async () => {
  await restoreSize();
  const g = await geometry();
  await xdotool('mousemove', '--sync', String(g.x + 600), String(g.y + 24));
  await sleep(200);
  await xdotool('click', '--repeat', '2', '--delay', '80', '1');
  await settle(netState, (s) => s.includes('MAXIMIZED'), 'maximised by a double press');
  await sleep(700);
  const full = await geometry();
  await xdotool('mousemove', '--sync', String(full.x + 600), String(full.y + 24));
  await sleep(200);
  await xdotool('click', '--repeat', '2', '--delay', '80', '1');
  await settle(netState, (s) => !s.includes('MAXIMIZED'), 'restored by a double press');
});

test('a drag that starts in the resize band selects no text of the page', async () => {
  // Each drag goes on past the smallest size, so that the pointer, still
  // held, crosses the welcome text.
  await app.waitForText('body', 'encrypted locally');
  const line = await app.eval(`
    const p = [...document.querySelectorAll('p')].find((e) => e.textContent.includes('encrypted locally'));
    const r = p.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  const cases = [
    { name: 'left edge', at: () => [2, line.y], by: [700, 0] },
    { name: 'right edge', at: (g) => [g.width - 2, line.y], by: [-700, 0] },
    { name: 'top edge', at: () => [line.x, 2], by: [0, 500] },
    { name: 'bottom edge', at: (g) => [line.x, g.height - 2], by: [0, -500] },
  ];
  for (const c of cases) {
    await restoreSize();
    await xdotool('windowmove', '--sync', id, '100', '80');
    await settle(geometry, (n) => n.x === 100 && n.y === 80, 'window at 100, 80');
    await app.eval('getSelection().removeAllRanges()');
    const g = await geometry();
    const [x, y] = c.at(g);
    await drag([g.x + x, g.y + y], [g.x + x + c.by[0], g.y + y + c.by[1]], { steps: 14 });
    assert.equal(await app.eval('return getSelection().toString()'), '', `${c.name}: text was selected`);
  }
  await xdotool('windowmove', '--sync', id, '100', '80');
  await restoreSize();
});
