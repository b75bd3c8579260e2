// Watches a private X screen from outside every program on it: an Xvfb
// whose framebuffer is mapped into a file (-fbdir), read every few
// milliseconds without a round trip to the server. Each sample is reduced to
// a grid of 8 x 8-pixel blocks (their mean colours, from every second pixel
// of every second row), which is enough to tell a blank window from a page
// and a moving screen from a still one, and blind to a blinking caret.
//
//   const screen = await startScreen();       // screen.display: ":N"
//   const watch = screen.watch(t0);           // samples until watch.stop()
//   ... watch.frames: [{ at, grid }], `at` in ms after t0 (performance.now())
//   await screen.close();

import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

export const WIDTH = 1600;
export const HEIGHT = 1000;
const BLOCK = 8;
export const COLUMNS = WIDTH / BLOCK;
export const ROWS = HEIGHT / BLOCK;
const SAMPLE_EVERY_MS = 8;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function startScreen() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'velloran-screen-'));
  const server = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-nolisten', 'tcp', '-fbdir', dir],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  );
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it took a display`)));
  });
  const file = path.join(dir, 'Xvfb_screen0');
  while (!existsSync(file)) await sleep(10);
  const fd = openSync(file, 'r');
  const header = Buffer.alloc(100);
  readSync(fd, header, 0, 100, 0);
  // XWD: header size, ..., bytes per line at word 12, colour-map entries at word 19.
  const pixelsAt = header.readUInt32BE(0) + header.readUInt32BE(19 * 4) * 12;
  const stride = header.readUInt32BE(12 * 4);
  const buffer = Buffer.alloc(stride * HEIGHT);

  const sample = () => {
    readSync(fd, buffer, 0, buffer.length, pixelsAt);
    const grid = new Uint8Array(COLUMNS * ROWS * 3);
    for (let row = 0; row < ROWS; row++) {
      for (let column = 0; column < COLUMNS; column++) {
        let b = 0;
        let g = 0;
        let r = 0;
        for (let y = row * BLOCK; y < (row + 1) * BLOCK; y += 2) {
          let at = y * stride + column * BLOCK * 4;
          for (let x = 0; x < BLOCK; x += 2, at += 8) {
            b += buffer[at];
            g += buffer[at + 1];
            r += buffer[at + 2];
          }
        }
        const cell = (row * COLUMNS + column) * 3;
        grid[cell] = r >> 4;
        grid[cell + 1] = g >> 4;
        grid[cell + 2] = b >> 4;
      }
    }
    return grid;
  };

  return {
    display,
    sample,
    // Samples from now until stop(); a frame is kept only when it differs
    // from the one before, `samples` counts every read.
    watch(t0) {
      const frames = [];
      let samples = 0;
      let running = true;
      let last = null;
      const loop = async () => {
        while (running) {
          const at = performance.now() - t0;
          const grid = sample();
          samples++;
          if (!last || !sameGrid(last, grid)) {
            frames.push({ at, grid });
            last = grid;
          }
          await sleep(SAMPLE_EVERY_MS);
        }
      };
      const done = loop();
      return {
        frames,
        get samples() {
          return samples;
        },
        async stop() {
          running = false;
          await done;
          return frames;
        },
      };
    },
    async close() {
      closeSync(fd);
      server.kill('SIGTERM');
      await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once('exit', resolve)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

function sameGrid(a, b) {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Blocks that differ by more than a faint shade; a caret or a cursor
// changes two or three of them.
export function changedBlocks(a, b) {
  let changed = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 24) changed++;
  }
  return changed;
}
const STILL_BLOCKS = 6;
export const looksAlike = (a, b) => changedBlocks(a, b) <= STILL_BLOCKS;

const isBlack = (grid, cell) => grid[cell] + grid[cell + 1] + grid[cell + 2] < 12;
const luminance = (grid, cell) => 0.2126 * grid[cell] + 0.7152 * grid[cell + 1] + 0.0722 * grid[cell + 2];

// What a frame shows: how many blocks are lit (not the black of the bare
// screen), their bounding box, the share of them that is light (a blank
// white or grey window) and their mean colour.
export function describe(grid) {
  let lit = 0;
  let light = 0;
  const sum = [0, 0, 0];
  let left = COLUMNS;
  let right = -1;
  let top = ROWS;
  let bottom = -1;
  for (let row = 0; row < ROWS; row++) {
    for (let column = 0; column < COLUMNS; column++) {
      const cell = (row * COLUMNS + column) * 3;
      if (isBlack(grid, cell)) continue;
      lit++;
      if (luminance(grid, cell) > 160) light++;
      for (let c = 0; c < 3; c++) sum[c] += grid[cell + c];
      left = Math.min(left, column);
      right = Math.max(right, column);
      top = Math.min(top, row);
      bottom = Math.max(bottom, row);
    }
  }
  const hex = (v) => Math.round(v).toString(16).padStart(2, '0');
  return {
    lit,
    lightShare: lit ? light / lit : 0,
    colour: lit ? '#' + sum.map((v) => hex(v / lit)).join('') : '#000000',
    box: lit
      ? {
          x: left * BLOCK,
          y: top * BLOCK,
          width: (right - left + 1) * BLOCK,
          height: (bottom - top + 1) * BLOCK,
        }
      : null,
  };
}

// The time from which the screen stays as it finally is, or null when it
// was still changing at the end.
export function settledAt(frames, from = 0) {
  const last = frames.at(-1).grid;
  let settled = null;
  for (let i = frames.length - 1; i >= 0 && frames[i].at >= from; i--) {
    if (!looksAlike(frames[i].grid, last)) break;
    settled = frames[i].at;
  }
  return settled;
}

// Waits until the screen has looked as it finally does for `quietMs`, with
// a change after `from` and a last frame that `ready` accepts; false when
// `timeoutMs` after `from` passed first.
export async function waitForStill(watch, t0, { from = 0, quietMs, timeoutMs, ready = () => true }) {
  for (;;) {
    await sleep(50);
    const now = performance.now() - t0;
    if (now - from >= timeoutMs) return false;
    const frames = watch.frames;
    if (frames.length === 0) continue;
    const since = settledAt(frames, from);
    if (since !== null && ready(frames.at(-1).grid) && now - since >= quietMs) return true;
  }
}
