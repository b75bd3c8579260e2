// The window as it opens, watched from outside on a private screen: from its
// first frame on it shows the page's own dark colours, never a blank white
// or grey window waiting for the page, whichever theme was stored. The
// product itself is started (no driver); the test build only prepares the
// profile beforehand.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { test } from 'node:test';
import { buildDir, environmentFor, launch } from './harness.mjs';
import { describe, startScreen, waitForStill } from './screen_frames.mjs';

const product = path.join(buildDir, 'src', 'shell', 'velloran-vault');

const cases = [
  { name: 'with the default theme', theme: null },
  {
    name: 'with the light theme stored',
    theme: { state: { isDark: false }, version: 0 },
  },
];

for (const { name, theme } of cases) {
  test(`the window opens on the page's dark colours ${name}`, async () => {
    const prepared = await launch();
    await prepared.eval(
      'const [theme] = arguments; if (theme) localStorage.setItem("vault-theme", theme);',
      theme && JSON.stringify(theme),
    );
    await prepared.quit({ keepDirs: true });
    const { dirs } = prepared;

    const screen = await startScreen();
    const t0 = performance.now();
    const watch = screen.watch(t0);
    const program = spawn(product, [], {
      env: { ...environmentFor(dirs), DISPLAY: screen.display },
      stdio: 'ignore',
    });
    try {
      const settled = await waitForStill(watch, t0, {
        quietMs: 2000,
        timeoutMs: 30_000,
        // The page's own screen: lit, and not a blank light window.
        ready: (grid) => describe(grid).lit > 0 && describe(grid).lightShare < 0.5,
      });
      assert.ok(settled, 'the start screen never settled');
      const shown = watch.frames.map((frame) => ({
        at: Math.round(frame.at),
        ...describe(frame.grid),
      }));
      const lit = shown.filter((frame) => frame.lit > 0);
      assert.ok(lit.length > 0, 'the window never showed');
      const light = lit.filter((frame) => frame.lightShare > 0.5);
      assert.deepEqual(
        light.map(({ at, colour }) => ({ at, colour })),
        [],
        'frames of a blank light window before the page',
      );
    } finally {
      await watch.stop();
      program.kill('SIGKILL');
      await screen.close();
      await rm(dirs.root, { recursive: true, force: true });
    }
  });
}
