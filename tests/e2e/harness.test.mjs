// The harness's own reading of X windows, against real windows on the
// file's Xvfb screen: the file-chooser helpers end their tries on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import { isViewable } from './harness.mjs';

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
      const reads = [];
      let gone = false;
      const poll = (async () => {
        while (!gone) {
          const viewable = await isViewable(id);
          reads.push(viewable);
          gone = !viewable;
        }
      })();
      setTimeout(() => client.kill('SIGKILL'), round % 10);
      await exited;
      await poll;
      assert.equal(reads.at(-1), false);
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
