// X windows on the test's screen, and the GTK file choosers among them:
// whether a window is still shown, and typing a path into a chooser (or
// closing it) until it goes.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { sleep } from './processes.mjs';

const execFileAsync = promisify(execFile);

export async function xdotool(...args) {
  const { stdout } = await execFileAsync('xdotool', args);
  return stdout.trim();
}

// Whether the X window `id` is still on screen; a destroyed one is not. X
// answers a query about a window that is gone, or goes while xwininfo reads
// it, with an error of its own (BadDrawable, BadWindow, no coordinates to
// translate). Any other failure of xwininfo (none installed, no display) is
// thrown, so that it cannot pass for a chooser that closed.
const WINDOW_GONE = /X Error: \d+: Bad (Drawable|Window)|No such window|Can't get translated coordinates/;
export async function isViewable(id, env = process.env) {
  try {
    const { stdout } = await execFileAsync('xwininfo', ['-id', id], { env });
    return /Map State: IsViewable/.test(stdout);
  } catch (error) {
    if (WINDOW_GONE.test(error.stderr ?? '')) return false;
    throw error;
  }
}

// Focuses the chooser `id` and sends it `keys` until it closes: each try
// waits up to 20 s for the window to go, three tries in all.
async function keepTrying(id, failure, keys) {
  for (let attempt = 1; attempt <= 3; attempt++) {
    try {
      await xdotool('windowfocus', '--sync', id);
      await keys();
    } catch (error) {
      if (!(await isViewable(id))) return;
      throw error;
    }
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline) {
      if (!(await isViewable(id))) return;
      await sleep(100);
    }
  }
  throw new Error(`the file chooser ${failure} (3 tries)`);
}

// The id of the visible window named exactly `title`, or, without a title,
// a chooser that kept its default name.
async function waitForWindow(title, timeout) {
  const pattern = title === undefined ? '^(Open File|Save File)$' : `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    try {
      const ids = await xdotool('search', '--onlyvisible', '--name', pattern);
      if (ids) return ids.split('\n').at(-1);
    } catch {
      // xdotool exits 1 while nothing matches
    }
    await sleep(150);
  }
  throw new Error(`no window titled "${title}" appeared`);
}

// Types `filePath` into the open chooser titled `title` (xdotool: ctrl+l,
// type --delay 120, Return) until the chooser closes.
export async function answerFileDialog(filePath, { title, timeout }) {
  const id = await waitForWindow(title, timeout);
  // The keys queue in the chooser's own order, so none needs a pause; a
  // try that the chooser did not take (it was still building its
  // widgets) is typed again over whatever it left in the entry.
  await keepTrying(id, 'took no path', async () => {
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '120', filePath);
    await xdotool('key', 'Return');
  });
}

// Closes the chooser titled `title` with Escape.
export async function cancelFileDialog({ title, timeout }) {
  const id = await waitForWindow(title, timeout);
  await keepTrying(id, 'stayed open after Escape', () => xdotool('key', 'Escape'));
}
