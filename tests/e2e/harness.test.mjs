// The harness's own waits, against real windows on the file's Xvfb screen:
// its reading of X windows, on which the file-chooser helpers end their
// tries, its wait for a control to take a click and its wait for rest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import { By, isViewable, launch } from './harness.mjs';
import { waitForRest } from './at_rest.mjs';

const execFileAsync = promisify(execFile);

// A small X client's window, shown; `kill()` destroys it with its client.
async function probeWindow(name) {
  const client = spawn('xmessage', ['-title', name, name], { stdio: 'ignore' });
  const { stdout } = await execFileAsync('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${name}$`]);
  return { id: stdout.trim().split('\n').at(-1), client };
}

test('a window read while it is destroyed, or after, reads as closed', async () => {
  // xwininfo asks X several questions in turn: a window destroyed between
  // two of them fails the later one (BadWindow, no coordinates to
  // translate), which must read as closed as well as a window already gone.
  for (let round = 0; round < 40; round++) {
    const { id, client } = await probeWindow(`harness-probe-${process.pid}-${round}`);
    try {
      assert.equal(await isViewable(id), true);
      const exited = once(client, 'exit');
      // Reads until one says closed; a read that throws rejects the poll.
      const poll = (async () => {
        while (await isViewable(id));
      })();
      setTimeout(() => client.kill('SIGKILL'), round % 10);
      await exited;
      await poll;
      assert.equal(await isViewable(id), false);
    } finally {
      client.kill('SIGKILL');
    }
  }
});

test('a display that cannot be read fails instead of reading as closed', async () => {
  const { id, client } = await probeWindow(`harness-display-${process.pid}`);
  try {
    await assert.rejects(isViewable(id, { ...process.env, DISPLAY: ':65000' }), /unable to open display/);
  } finally {
    client.kill('SIGKILL');
  }
});

test('a wait for a click on an element that has left the page ends on that, not at its limit', async () => {
  const app = await launch();
  try {
    // Disabled, so that the wait is still on when the button leaves, at the
    // wait's fifth look: the wait itself has the element by then, however
    // slowly the driver hands it over.
    await app.eval(`const probe = document.createElement('button');
      probe.id = 'harness-probe';
      probe.disabled = true;
      probe.textContent = 'probe';
      let looks = 0;
      probe.matches = function (selector) {
        if (++looks === 5) this.remove();
        return HTMLElement.prototype.matches.call(this, selector);
      };
      document.body.append(probe);`);
    const probe = await app.driver.findElement(By.css('#harness-probe'));
    // A toast that goes by itself while it is waited for is such an element:
    // the wait must not hold the test for its whole limit.
    await assert.rejects(app.waitForClickable(probe, { timeout: 60_000 }), {
      message: 'not clickable: it left the page',
    });
  } finally {
    await app.quit();
  }
});

test('a wait for rest in a page that draws no frame ends by its own limit', async () => {
  const app = await launch();
  try {
    // A moving box, and no frame that would ever show it: only the wait's
    // own second-long looks can end it, at its limit.
    await app.eval(`window.requestAnimationFrame = () => 0;
      const box = document.createElement('div');
      box.id = 'harness-mover';
      document.body.append(box);
      let x = 0;
      setInterval(() => (box.style.cssText = 'position:fixed;top:0;left:' + (x++ % 50) + 'px'), 50);
      box.tabIndex = 0;
      box.focus();`);
    assert.equal(await waitForRest(app, 5_000), false);
  } finally {
    await app.quit();
  }
});
