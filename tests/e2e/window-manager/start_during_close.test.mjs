// A start made while the last window is still closing ends with a window:
// the closing process keeps running to finish an export, and the start that
// finds its lock waits for it to let go instead of handing itself over to a
// process that has no window left to show.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, readlinkSync, statSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir, environmentFor, isRunning, programPath, runningChildren, settle, statFields } from '../harness.mjs';
import { MASTER, launchVault } from '../vaultScreens.mjs';

const run = promisify(execFile);
const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();
const programWindows = async () =>
  (await xdotool('search', '--onlyvisible', '--class', '^io\\.velloran\\.vault$').catch(() => ''))
    .split('\n')
    .filter(Boolean);

// Enough documents that sealing them again for the backup keeps the closing
// process busy well after its window has gone.
const DOCUMENTS = 24;
const DOCUMENT_BYTES = 4 * 1024 * 1024;

let app;
let second;
let wrapperDir;

// Fills the vault through the headless driver of the same commands, which
// takes the payloads much faster than the page's bridge would.
async function fillVault(dirs) {
  const payload = Buffer.alloc(DOCUMENT_BYTES, 'v').toString('base64');
  const lines = [JSON.stringify({ cmd: 'initialize_vault', args: { masterPassword: MASTER } })];
  for (let i = 0; i < DOCUMENTS; i++) {
    const args = { title: `Doc ${i}`, filename: `doc${i}.bin`, fileData: payload, fileSize: DOCUMENT_BYTES };
    lines.push(JSON.stringify({ cmd: 'create_document', args: { ...args, mimeType: 'application/octet-stream' } }));
  }
  const driver = spawn(path.join(buildDir, 'src', 'vault-ipc'), ['--ordered'], {
    env: environmentFor(dirs),
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const replies = [];
  driver.stdout.on('data', (chunk) => replies.push(String(chunk)));
  const ended = new Promise((resolve) => driver.once('exit', resolve));
  driver.stdin.end(lines.join('\n') + '\n');
  assert.equal(await ended, 0);
  const failed = replies
    .join('')
    .split('\n')
    .filter((line) => line.startsWith('{"err"'));
  assert.deepEqual(failed, []);
}

// The driver ends the program it started as soon as that program's window
// has gone, which a user's close never does; so the driver starts it through
// a shell that runs it in the background and waits, and only that shell is
// the driver's to end.
async function launchOutsideDriversReach() {
  wrapperDir = await mkdtemp(path.join(os.tmpdir(), 'velloran-start-during-close-'));
  const wrapper = path.join(wrapperDir, 'velloran-vault-automation');
  await writeFile(wrapper, `#!/bin/sh\n${JSON.stringify(programPath)} "$@" &\nwait\n`, { mode: 0o755 });
  return launchVault({ program: wrapper });
}

// The program the driver's shell started.
function programUnder(shell) {
  const [pid] = runningChildren(shell).filter((child) => {
    try {
      return readlinkSync(`/proc/${child}/exe`) === programPath;
    } catch {
      return false;
    }
  });
  return pid;
}

before(async () => {
  app = await launchOutsideDriversReach();
  await fillVault(app.dirs);
  await app.invoke('initialize_vault', { masterPassword: MASTER });
});

after(async () => {
  if (second && second.exitCode === null && second.signalCode === null) {
    second.kill('SIGTERM');
    await new Promise((resolve) => second.once('exit', resolve));
  }
  const first = app && programUnder((runningChildren(app.driverPid) ?? [])[0]);
  await app?.quit();
  if (first && isRunning(first)) process.kill(Number(first), 'SIGKILL');
  if (wrapperDir) await rm(wrapperDir, { recursive: true, force: true });
});

test('a start made while the closing window finishes an export ends with a window of its own', async (t) => {
  const [shell] = runningChildren(app.driverPid);
  const first = programUnder(shell);
  assert.ok(first, 'the first process was not found');
  const backup = path.join(app.dirs.root, 'closing.vault');
  const partial = () => readdirSync(app.dirs.root).some((name) => name.startsWith('.velloran-'));

  // The export is under way once the process has spent a second of its
  // own on it; then the user closes the window through the window manager.
  const [id] = await programWindows();
  const cpuTicks = () => {
    const fields = statFields(first);
    return Number(fields[11]) + Number(fields[12]);
  };
  const idle = cpuTicks();
  await app.eval(
    `window.__VELLORAN_IPC__.invoke('export_vault', { filePath: arguments[0], backupPassword: 'backup pw' });
     return null;`,
    backup,
  );
  await settle(cpuTicks, (ticks) => ticks - idle >= 100, 'the export under way', 60_000);
  const closing = Date.now();
  await xdotool('windowactivate', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'alt+F4');

  // The window leaves the screen at once, while its process stays on to
  // finish the export.
  await settle(programWindows, (ids) => ids.length === 0, 'the first window gone', 60_000);
  assert.ok(isRunning(first), 'the closed window stayed on screen until its process ended');
  assert.ok(!existsSync(backup), 'the export ended before the window did: the fixture is too small');

  const errors = [];
  second = spawn(programPath, [], {
    env: { ...environmentFor(app.dirs), DESKTOP_STARTUP_ID: 'start-during-close-1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  second.stderr.on('data', (chunk) => errors.push(String(chunk)));
  let ended = null;
  second.once('exit', (code, signal) => (ended = { code, signal }));
  // The hand-over itself: the second start holds the window's lock while the
  // first process is still at its export. Read in that order, a first
  // process seen running (and no backup) after the lock was seen taken was
  // running when it was taken.
  const lockInode = statSync(path.join(app.dirs.dataHome, '.Velloran Vault.lock')).ino;
  const lockHolders = () =>
    readFileSync('/proc/locks', 'utf8')
      .split('\n')
      .map((line) => line.trim().split(/\s+/))
      .filter((fields) => fields[1] === 'FLOCK' && Number(fields[5]?.split(':')[2]) === lockInode)
      .map((fields) => Number(fields[4]));
  const handOver = await settle(
    () => {
      const held = lockHolders().includes(second.pid);
      return held && { exporting: isRunning(first) && !existsSync(backup) };
    },
    Boolean,
    'the second start never took the lock',
    120_000,
  );
  assert.ok(handOver.exporting, 'the export ended before the second start took the lock: the fixture is too small');
  // Either a window of its own shows, or the start ends without one.
  const windowsOf = async (pid) =>
    (await xdotool('search', '--onlyvisible', '--pid', String(pid)).catch(() => '')).split('\n').filter(Boolean);
  const outcome = await settle(
    async () => ((await windowsOf(second.pid)).length > 0 ? 'window' : ended),
    Boolean,
    'the second start, neither showing a window nor ending',
    120_000,
  );
  assert.equal(outcome, 'window', `the second start ended with nothing on screen: ${JSON.stringify(outcome)}`);
  t.diagnostic(`the new window showed ${Date.now() - closing} ms after the close`);
  t.diagnostic(`the first process was ${isRunning(first) ? 'still' : 'no longer'} finishing its export then`);

  // Only the new window is on screen.
  const [shown] = await windowsOf(second.pid);
  await settle(programWindows, (ids) => ids.length === 1 && ids[0] === shown, 'the closed window gone', 30_000);

  // The closing process still finished its export.
  await settle(() => existsSync(backup) && !partial(), Boolean, 'the backup written', 120_000);
  await settle(() => !isRunning(first), Boolean, 'the first process ended', 120_000);
  t.diagnostic(`the export ended ${Date.now() - closing} ms after the close`);
  // The test build names every resource it loads on standard error; nothing else is said there.
  const said = errors
    .join('')
    .split('\n')
    .filter((line) => line.startsWith('velloran-vault:') && !line.startsWith('velloran-vault: resource load'));
  assert.deepEqual(said, []);
});
