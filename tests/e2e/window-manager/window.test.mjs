// The window as a window manager sees it (scripts/e2e.sh runs this file under
// openbox): its X11 identity, resizing from its edges, moving from the title
// bar, and the title bar's buttons reaching the native window. Pointer
// input goes through the X server (xdotool), as a user's would. Each test
// has a window of its own, so that one left maximised, minimised or in the
// middle of a drag cannot fail the next.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launch, settle } from '../harness.mjs';

const run = promisify(execFile);
// What the window manager and the page are given to answer on a machine
// that every core of is busy with other work.
const LIMIT = 30_000;

let app;
let id;

const xdotool = async (...args) => (await run('xdotool', args.map(String))).stdout.trim();
const xprop = async (...args) => (await run('xprop', ['-id', id, ...args])).stdout;

async function geometry() {
  const shell = await xdotool('getwindowgeometry', '--shell', id);
  const value = (key) => Number(shell.match(new RegExp(`^${key}=(\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

const netState = async () => (await xprop('_NET_WM_STATE')).replace(/^.*= ?/, '').trim();

// The page's own record of the pointer: what reached it, where in the page,
// and the press count of each press. A window that is being moved or
// resized has given the pointer to the window manager, so the page sees
// nothing of it until the drag ends.
const RECORD_POINTER = `
  window.__pointer = [];
  for (const type of ['mousedown', 'mouseup', 'mousemove']) {
    document.addEventListener(type, (e) => {
      window.__pointer.push({ type, x: e.clientX, y: e.clientY, detail: e.detail, at: e.timeStamp });
    }, true);
  }
  return null;`;
const pointerMark = () => app.eval('return window.__pointer.length');
const pointerSince = (mark) => app.eval('return window.__pointer.slice(arguments[0])', mark);

async function waitForPointerEvent(mark, accept, what) {
  const events = await settle(
    () => pointerSince(mark),
    (seen) => seen.some(accept),
    what,
    LIMIT,
  );
  return events.find(accept);
}

// Moves the pointer to a screen point of window `g`, away from its edges
// and its title bar, and waits until the page sees it there: the pointer is
// the page's, no drag holds it, and `g` is still where the window is.
async function assertPointerIsThePages(g, what, [dx, dy] = [600, 400]) {
  const mark = await pointerMark();
  await xdotool('mousemove', g.x + dx, g.y + dy);
  const seen = (e) => e.type === 'mousemove' && e.x === dx && e.y === dy;
  await waitForPointerEvent(mark, seen, `${what}: the page never saw the pointer at ${dx}, ${dy} of the window`);
  assert.deepEqual(await geometry(), g, `${what}: the window changed after the release`);
}

// Everything the window manager was asked before now has been done: it
// answers requests in order, and a change of the number of desktops is one
// whose answer can be read.
async function windowManagerRoundTrip() {
  const desktops = Number(await xdotool('get_num_desktops'));
  for (const count of [desktops + 1, desktops]) {
    await xdotool('set_num_desktops', count);
    await settle(
      async () => Number(await xdotool('get_num_desktops')),
      (n) => n === count,
      'desktops',
      LIMIT,
    );
  }
}

// A press, a motion in steps, a release: what a hand on the mouse does. The
// button stays down until the window manager has taken the drag (`begun`
// accepts the geometry once the first step has moved or resized the
// window) and the window has followed the last step (`done`); only then is
// it let go. The press may reach the window manager after the pointer has
// taken the first step, when it would wait for the next motion: the first
// step is taken again, a pixel aside, until the window follows.
async function drag([x0, y0], [x1, y1], { steps = 8, begun, done, what }) {
  const at = (i) => [Math.round(x0 + ((x1 - x0) * i) / steps), Math.round(y0 + ((y1 - y0) * i) / steps)];
  await xdotool('mousemove', '--sync', x0, y0);
  await xdotool('mousedown', '1');
  try {
    let nudge = 0;
    await settle(
      async () => {
        const [x, y] = at(1);
        await xdotool('mousemove', x + (nudge++ % 2), y);
        return geometry();
      },
      begun,
      `${what}: the drag never began`,
      LIMIT,
    );
    for (let i = 2; i <= steps; i++) await xdotool('mousemove', ...at(i));
    return await settle(geometry, done, `${what}: the window never followed the drag`, LIMIT);
  } finally {
    await xdotool('mouseup', '1');
  }
}

async function moveTo(x, y) {
  await xdotool('windowmove', '--sync', id, x, y);
  return settle(geometry, (g) => g.x === x && g.y === y, `window at ${x}, ${y}`, LIMIT);
}

async function restoreSize() {
  const { width, height } = await geometry();
  if (width !== 1200 || height !== 800) await xdotool('windowsize', '--sync', id, '1200', '800');
  return settle(geometry, (g) => g.width === 1200 && g.height === 800, 'size back to 1200 x 800', LIMIT);
}

const sameSize = (a, b) => a.width === b.width && a.height === b.height;

beforeEach(async () => {
  app = await launch();
  await app.waitFor('[data-drag-region]', { timeout: LIMIT });
  // The window of the test before is gone: its quit waits for that.
  const ids = await settle(
    () => xdotool('search', '--onlyvisible', '--name', '^Velloran Vault$').catch(() => ''),
    (found) => found.split('\n').filter(Boolean).length === 1,
    'one window named Velloran Vault',
    LIMIT,
  );
  id = ids.trim();
  await restoreSize();
  // Away from the screen's edges, so that drags have room on every side.
  await moveTo(100, 80);
  await app.eval(RECORD_POINTER);
});

afterEach(async () => {
  await app?.quit();
  app = undefined;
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
    const g = await restoreSize();
    const [x, y] = c.at(g).map(Math.round);
    const after = await drag([g.x + x, g.y + y], [g.x + x + c.by[0], g.y + y + c.by[1]], {
      begun: (n) => !sameSize(n, g),
      done: (n) => n.width === c.size[0] && n.height === c.size[1],
      what: c.name,
    });
    // The page follows the native size.
    await settle(
      () => app.eval('return [window.innerWidth, window.innerHeight]'),
      (inner) => inner[0] === after.width && inner[1] === after.height,
      `${c.name}: page size`,
      LIMIT,
    );
    await assertPointerIsThePages(after, c.name, [400, 300]);
  }
  await app.screenshot('window-after-resize');
});

test('the left and top edges resize from their own side', async () => {
  const g = await geometry();
  const narrower = await drag([g.x + 2, g.y + 300], [g.x + 2 + 100, g.y + 300], {
    begun: (n) => n.width !== g.width,
    done: (n) => n.width === 1100,
    what: 'left edge',
  });
  assert.deepEqual(narrower, { x: g.x + 100, y: g.y, width: 1100, height: 800 });
  await assertPointerIsThePages(narrower, 'left edge', [500, 300]);
  const lower = await drag([narrower.x + 500, narrower.y + 2], [narrower.x + 500, narrower.y + 2 + 50], {
    begun: (n) => n.height !== narrower.height,
    done: (n) => n.height === 750,
    what: 'top edge',
  });
  assert.deepEqual(lower, { x: g.x + 100, y: g.y + 50, width: 1100, height: 750 });
  await assertPointerIsThePages(lower, 'top edge', [500, 300]);
});

test('a press on the title bar moves the window only while the button is held', async () => {
  const start = await geometry();
  const bar = [start.x + 600, start.y + 24];
  const moved = await drag(bar, [bar[0] + 120, bar[1] + 70], {
    begun: (n) => n.x !== start.x || n.y !== start.y,
    done: (n) => n.x === start.x + 120 && n.y === start.y + 70,
    what: 'moved by the drag',
  });
  assert.deepEqual([moved.width, moved.height], [start.width, start.height]);
  await assertPointerIsThePages(moved, 'after the drag');

  // A click that is over before the page's request to move reaches the
  // native side leaves the window where it is, however the pointer goes on.
  // The page asks on the press; a command sent after the page saw the
  // release is answered after that request was handled, and the window
  // manager has then done whatever the native side asked of it.
  // A press where the drag's press was in the window (it moved with the
  // pointer) and within the double-click time of it counts as a double
  // press, which maximises: the click is made 100 pixels aside.
  const here = [moved.x + 500, moved.y + 24];
  await xdotool('mousemove', '--sync', ...here);
  const mark = await pointerMark();
  await xdotool('click', '1');
  await waitForPointerEvent(mark, (e) => e.type === 'mouseup', 'the page never saw the click');
  const press = (await pointerSince(mark)).find((e) => e.type === 'mousedown');
  assert.equal(press?.detail, 1, 'the click was not a single press');
  await app.invoke('plugin:window|is_maximized', {});
  await windowManagerRoundTrip();
  for (const [dx, dy] of [
    [60, 40],
    [150, 90],
  ]) {
    await xdotool('mousemove', here[0] + dx, here[1] + dy);
  }
  await assertPointerIsThePages(moved, 'after the click', [500 + 200, 24 + 120]);
});

test('the title bar buttons maximise, restore and minimise the native window', async () => {
  await app.click('button[aria-label="Maximize"]');
  await settle(
    netState,
    (s) => s.includes('_NET_WM_STATE_MAXIMIZED_HORZ') && s.includes('_NET_WM_STATE_MAXIMIZED_VERT'),
    'maximised state',
    LIMIT,
  );
  const full = await settle(geometry, (g) => g.width === 1600 && g.height === 1000, 'maximised size', LIMIT);
  assert.equal(await app.invoke('plugin:window|is_maximized', {}), true);
  await app.screenshot('window-maximized');

  // While maximised the edges do not resize: the press and the motion reach
  // the page, which a resize would have kept from it.
  const from = [full.width - 2, 500];
  const to = [full.width - 300, 500];
  await xdotool('mousemove', '--sync', full.x + from[0], full.y + from[1]);
  const mark = await pointerMark();
  await xdotool('mousedown', '1');
  try {
    await waitForPointerEvent(mark, (e) => e.type === 'mousedown', 'the page never saw the press on the edge');
    for (let i = 1; i <= 8; i++) {
      await xdotool('mousemove', full.x + from[0] + Math.round(((to[0] - from[0]) * i) / 8), full.y + to[1]);
    }
    await waitForPointerEvent(
      mark,
      (e) => e.type === 'mousemove' && e.x === to[0] && e.y === to[1],
      'the page never saw the pointer move along the maximised window',
    );
  } finally {
    await xdotool('mouseup', '1');
  }
  await waitForPointerEvent(mark, (e) => e.type === 'mouseup', 'the page never saw the release');
  assert.deepEqual(await geometry(), full);

  // Restore, once the button has settled.
  await app.waitFor('button[aria-label="Restore"]:not([disabled])', { timeout: LIMIT });
  await app.click('button[aria-label="Restore"]');
  await settle(netState, (s) => !s.includes('MAXIMIZED'), 'restored state', LIMIT);
  await settle(geometry, (g) => g.width === 1200 && g.height === 800, 'restored size', LIMIT);
  assert.equal(await app.invoke('plugin:window|is_maximized', {}), false);

  await app.click('button[aria-label="Minimize"]');
  await settle(netState, (s) => s.includes('_NET_WM_STATE_HIDDEN'), 'minimised state', LIMIT);
  assert.match(await xprop('WM_STATE'), /window state: Iconic/);

  await xdotool('windowactivate', '--sync', id);
  await settle(netState, (s) => !s.includes('_NET_WM_STATE_HIDDEN'), 'shown again', LIMIT);
});

// The longest time between two presses that GTK counts as a double press
// (its default); presses further apart start a new count.
const DOUBLE_PRESS_MS = 400;

test('a double press on the title bar maximises and restores', async () => {
  const doublePress = async (g) => {
    await xdotool('mousemove', '--sync', g.x + 600, g.y + 24);
    const mark = await pointerMark();
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    const second = await waitForPointerEvent(
      mark,
      (e) => e.type === 'mousedown' && e.detail >= 2,
      'the page never saw a second press',
    );
    const counts = (await pointerSince(mark)).filter((e) => e.type === 'mousedown').map((e) => e.detail);
    assert.deepEqual(counts, [1, 2], 'the two presses were not counted as one double press');
    return second;
  };
  const g = await geometry();
  const first = await doublePress(g);
  await settle(netState, (s) => s.includes('MAXIMIZED'), 'maximised by a double press', LIMIT);
  const full = await settle(geometry, (n) => n.width === 1600 && n.height === 1000, 'maximised size', LIMIT);
  // The next pair must not count on from this one.
  await settle(
    () => app.eval('return performance.now()'),
    (now) => now - first.at > 2 * DOUBLE_PRESS_MS,
    'past the double-press time',
    LIMIT,
  );
  await doublePress(full);
  await settle(netState, (s) => !s.includes('MAXIMIZED'), 'restored by a double press', LIMIT);
  await settle(geometry, (n) => n.width === 1200 && n.height === 800, 'restored size', LIMIT);
});

test('a drag that starts in the resize band resizes the window and selects no text of the page', async () => {
  // Each drag goes on past the smallest size, so that the pointer, still
  // held, crosses the welcome text.
  await app.waitForText('body', 'encrypted locally', { timeout: LIMIT });
  const line = await app.eval(`
    const p = [...document.querySelectorAll('p')].find((e) => e.textContent.includes('encrypted locally'));
    const r = p.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  const cases = [
    { name: 'left edge', at: () => [2, line.y], by: [700, 0], size: [800, 800] },
    { name: 'right edge', at: (g) => [g.width - 2, line.y], by: [-700, 0], size: [800, 800] },
    { name: 'top edge', at: () => [line.x, 2], by: [0, 500], size: [1200, 600] },
    { name: 'bottom edge', at: (g) => [line.x, g.height - 2], by: [0, -500], size: [1200, 600] },
  ];
  for (const c of cases) {
    await restoreSize();
    const g = await moveTo(100, 80);
    await app.eval('getSelection().removeAllRanges()');
    const [x, y] = c.at(g);
    const after = await drag([g.x + x, g.y + y], [g.x + x + c.by[0], g.y + y + c.by[1]], {
      steps: 14,
      begun: (n) => !sameSize(n, g),
      done: (n) => n.width === c.size[0] && n.height === c.size[1],
      what: c.name,
    });
    await assertPointerIsThePages(after, c.name, [400, 300]);
    assert.equal(await app.eval('return getSelection().toString()'), '', `${c.name}: text was selected`);
  }
});
