// Keys as a user's keyboard sends them: through the X server to the
// program's window (xdotool), not through the driver, which hands its keys
// to the page directly and so skips GTK and the engine's own key handling.
//
//   const keys = await xKeys()      the program's window, given the X focus
//   await keys.press('Tab', 'space')   one key after the other
//   await keys.type('some text')       typed character by character
//   await keys.refocus()               the X focus back on the window (after a
//                                      file chooser has had it)
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);
const xdotool = async (...args) => (await execFileAsync('xdotool', args)).stdout.trim();

// The program's X class, both parts.
const WINDOW_CLASS = '^io\\.velloran\\.vault$';

// The area of the X window `id`, 0 once it has gone.
async function area(id) {
  const geometry = await xdotool('getwindowgeometry', id).catch(() => '');
  const [, width, height] = geometry.match(/Geometry: (\d+)x(\d+)/) ?? [0, 0, 0];
  return Number(width) * Number(height);
}

// Each test file has an X screen of its own, so the visible windows of the
// program's class are this program's; its tooltips share the class, and the
// window is the largest of them. A file chooser has another class.
async function programWindow(timeout = 30_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = await xdotool('search', '--onlyvisible', '--class', WINDOW_CLASS).catch(() => '');
    const ids = found ? found.split('\n') : [];
    if (ids.length > 0) {
      const areas = await Promise.all(ids.map(area));
      return ids[areas.indexOf(Math.max(...areas))];
    }
    if (Date.now() > deadline) throw new Error('no window of the program is on the screen');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function xKeys() {
  const id = await programWindow();
  const refocus = () => xdotool('windowfocus', '--sync', id);
  await refocus();
  return {
    id,
    refocus,
    // Through the XTEST extension, as from a real keyboard: to the window
    // with the X focus (a key sent to a window by name arrives marked as
    // synthetic). Without a window manager nothing else takes that focus.
    async press(...keys) {
      for (const key of keys) await xdotool('key', '--clearmodifiers', key);
    },
    async type(text) {
      await xdotool('type', '--delay', '40', text);
    },
  };
}
