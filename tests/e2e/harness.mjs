// Drives the real program window for end-to-end tests, through
// WebKitWebDriver and selenium-webdriver (from ui/node_modules). Run under an
// X server (scripts/e2e.sh starts Xvfb); each launch gets its own driver on a
// free port and its own folders, so tests never share a vault or a profile.
//
//   import { launch } from './harness.mjs';
//
//   const app = await launch();            // fresh HOME, XDG data/cache/config, Downloads
//   const again = await launch({ dirs });  // the same folders as an earlier launch: a restart
//   await launch({ env: { NAME: 'value' } })  // more environment for the program
//
//   app.driver                     the selenium WebDriver (By and until are exported too)
//   app.dirs                       { root, home, dataHome, cacheHome, configHome, downloads }
//   app.vaultDir                   the vault's data folder ("Velloran Vault" under dataHome)
//   await makeDirs()               fresh folders as a launch makes them, to fill before a launch
//   environmentFor(dirs)           the environment a launch gives the program (its folders)
//   await settle(read, accept, what, timeout)  polls `read` until `accept` takes its value
//   app.driverPid, app.sessionRequestedAt   the driver's process id; Date.now() just before
//                                  the driver was asked to start the program (for figures)
//   await app.invoke(cmd, args)    runs a bridge command in the page; resolves with its value
//                                  or rejects with an Error whose message is the native text
//   await app.call(cmd, args)      the same, never rejecting: { ok: true, value } | { ok: false, error }
//   await app.eval(body, ...args)  runs `body` (a function body) in the page, returns its result
//   await app.find(css)            the first element matching `css` (throws if none)
//   await app.waitFor(css, { timeout, visible })        waits for an element, returns it
//   await app.waitForText(css, text, { timeout })       waits until its text contains `text`
//   await app.waitForGone(css, { timeout })             waits until no element matches
//   await app.click(css)           waits for the element, then clicks it as clickElement does
//   await app.clickElement(element, { timeout })         clicks once the element is enabled, has
//                                  stopped moving and nothing covers its centre (no toast, no
//                                  backdrop, no panel still growing over it)
//   await app.waitForClickable(element, { timeout })     that wait alone
//   await app.waitForSteady(css, { timeout })            waits until the element has kept its
//                                  place and size for several drawn frames and the page runs no
//                                  finite animation or transition (a dialog that has grown in)
//   await app.framesDrawn(count)   resolves once the page has drawn `count` more frames
//   await app.type(css, text, { clear })                waits for a field, then types into it
//   await app.text(css)            the element's visible text
//   await app.shot()               the window's pixels now, as PNG bytes
//   await app.screenshot(name)     saves artifacts/screenshots/<name>.png, returns its path
//   await app.answerFileDialog(path, { title })         types `path` into the open GTK file
//                                  chooser (xdotool: ctrl+l, type --delay 120, Return) until the
//                                  chooser closes; `title` is the dialog's title option (default
//                                  "Open File"/"Save File")
//   await app.cancelFileDialog({ title })               closes the chooser with Escape (the
//                                  dialog's command then resolves with null)
//   await app.restart()            quits and launches again on the same folders; returns the
//                                  new app object (the old one is finished)
//   await app.quit({ keepDirs })   ends the session, kills the driver (and the program, should it
//                                  outlive a crashed page), removes the folders
//                                  (unless keepDirs); safe to call twice, never throws
//
// A file chooser's command only settles once the chooser closes, so start it
// without awaiting, answer the chooser, then await:
//
//   const chosen = app.invoke('plugin:dialog|open', { options: { title: 'Import' } });
//   await app.answerFileDialog('/tmp/x.vault', { title: 'Import' });
//   assert.equal(await chosen, '/tmp/x.vault');
//
// Environment: VELLORAN_BUILD_DIR (default "build") locates
// src/shell/velloran-vault-automation; VELLORAN_E2E_KEEP=1 keeps the folders.

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, isRunning, runningChildren, sleep, trackDriver } from './processes.mjs';
import { answerFileDialog, cancelFileDialog } from './x_windows.mjs';
import {
  DEFAULT_TIMEOUT,
  findAll,
  framesDrawn,
  staleAsFalse,
  waitForClickable,
  waitForPage,
  waitForSteady,
} from './page_waits.mjs';
import { screenshot, shot } from './screenshots.mjs';

// The harness is one module per concern; every name is also to be had here.
export { freePort, isRunning, livePids, runningChildren, statFields } from './processes.mjs';
export { isViewable } from './x_windows.mjs';
export { FRAME_LOOP, findAll, settle, waitForRest } from './page_waits.mjs';
export { screenshotDir } from './screenshots.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const requireFromUi = createRequire(path.join(repoRoot, 'ui', 'package.json'));
const selenium = requireFromUi('selenium-webdriver');
export const { By, until, Key } = selenium;

// The name the program gives the driver in its application info.
const BROWSER_NAME = 'velloran-vault';

export const buildDir = path.resolve(repoRoot, process.env.VELLORAN_BUILD_DIR ?? 'build');
export const programPath = path.join(buildDir, 'src', 'shell', 'velloran-vault-automation');

export async function makeDirs() {
  const root = await mkdtemp(path.join(os.tmpdir(), 'velloran-e2e-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    dataHome: path.join(root, 'data'),
    cacheHome: path.join(root, 'cache'),
    configHome: path.join(root, 'config'),
  };
  dirs.downloads = path.join(dirs.home, 'Downloads');
  for (const dir of [dirs.home, dirs.dataHome, dirs.cacheHome, dirs.configHome, dirs.downloads]) {
    await mkdir(dir, { recursive: true });
  }
  // GLib reads the Downloads folder from here.
  await writeFile(path.join(dirs.configHome, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${dirs.downloads}"\n`);
  return dirs;
}

export function environmentFor(dirs) {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.dataHome,
    XDG_CACHE_HOME: dirs.cacheHome,
    XDG_CONFIG_HOME: dirs.configHome,
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
    // No shader cache: GL would still be writing it while quit() removes the
    // temporary folders.
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
}

async function waitForDriver(port, driverProcess, output) {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    if (driverProcess.exitCode !== null) {
      throw new Error(`WebKitWebDriver exited (${driverProcess.exitCode}): ${output.join('')}`);
    }
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error(`WebKitWebDriver did not start on port ${port}`);
}

export async function launch({ dirs: givenDirs, program = programPath, env = {} } = {}) {
  if (!existsSync(program)) {
    throw new Error(`${program} is missing: build the shell first`);
  }
  const dirs = givenDirs ?? (await makeDirs());
  const port = await freePort();
  const output = [];
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...environmentFor(dirs), ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  trackDriver(driverProcess);
  driverProcess.stdout.on('data', (chunk) => output.push(String(chunk)));
  driverProcess.stderr.on('data', (chunk) => output.push(String(chunk)));

  let driver;
  let finished = false;
  let sessionRequestedAt = 0;

  const quit = async ({ keepDirs = false } = {}) => {
    if (finished) return;
    finished = true;
    try {
      if (driver) await Promise.race([driver.quit(), sleep(5_000)]);
    } catch {
      // the window may already be gone
    }
    // Once the page has crashed the session is gone, and ending it no longer
    // closes the window: the program would outlive its driver, holding the
    // driver's output pipes open, so that this process could never end. What
    // the driver started is given a moment to end, then killed.
    // The program's own helpers (its web and network processes) too: left
    // behind by a killed program, each would run on until its watchdog
    // aborts it.
    const programs = driverProcess.exitCode === null ? runningChildren(driverProcess.pid) : [];
    const started = [...programs, ...programs.flatMap((pid) => runningChildren(pid))];
    if (driverProcess.exitCode === null) {
      driverProcess.kill('SIGTERM');
      await Promise.race([new Promise((resolve) => driverProcess.once('exit', resolve)), sleep(3_000)]);
      if (driverProcess.exitCode === null) driverProcess.kill('SIGKILL');
    }
    for (let waited = 0; waited < 5_000 && started.some(isRunning); waited += 100) await sleep(100);
    for (const pid of started.filter(isRunning)) {
      try {
        process.kill(Number(pid), 'SIGKILL');
      } catch {
        // ended meanwhile
      }
    }
    // A killed process runs on until the kernel has taken its threads and
    // memory down, which a loaded machine takes its time over.
    for (let waited = 0; waited < 5_000 && started.some(isRunning); waited += 50) await sleep(50);
    // A driver that lost its page says only "Could not parse script result"
    // or "page crash or hang"; the program names why its page's process
    // ended, which is told here beside the failure it caused.
    for (const line of output.join('').match(/velloran-vault: the page's process ended: .*/g) ?? []) {
      process.stderr.write(`${line} (${dirs.root})\n`);
    }
    if (!keepDirs && !process.env.VELLORAN_E2E_KEEP) {
      await rm(dirs.root, { recursive: true, force: true });
    }
  };

  try {
    await waitForDriver(port, driverProcess, output);
    sessionRequestedAt = Date.now();
    // A program that ends before it reaches the driver leaves the driver
    // waiting for it for ever; the launch fails instead, with its output.
    let giveUp;
    const startLimit = new Promise((resolve, reject) => {
      giveUp = setTimeout(() => reject(new Error('the window did not reach its driver within 60 s')), 60_000);
    });
    try {
      driver = await Promise.race([
        new selenium.Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({
            browserName: BROWSER_NAME,
            'webkitgtk:browserOptions': { binary: program, args: [] },
          })
          .build(),
        startLimit,
      ]);
    } finally {
      clearTimeout(giveUp);
    }
    await driver.manage().setTimeouts({ script: 120_000 });
    await waitForPage(driver, 60_000);
  } catch (error) {
    await quit({ keepDirs: Boolean(givenDirs) });
    throw new Error(`${error.message}\n${output.join('')}`);
  }

  const call = (cmd, args = {}) =>
    driver.executeAsyncScript(
      `const [cmd, args, done] = arguments;
       window.__VELLORAN_IPC__.invoke(cmd, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (e) => done({ ok: false, error: e && e.message !== undefined ? e.message : String(e) }));`,
      cmd,
      args,
    );

  // The first element of `css`, visible unless `visible` is false; one that
  // leaves the page while it is looked at is looked for again.
  const waitFor = async (css, { timeout = DEFAULT_TIMEOUT, visible = true } = {}) => {
    let found = false;
    return driver
      .wait(async () => {
        const [element] = await findAll(driver, By.css(css));
        found ||= element !== undefined;
        if (!element || !visible) return element ?? null;
        return (await element.isDisplayed().catch(staleAsFalse)) ? element : null;
      }, timeout)
      .catch((error) => {
        if (error.name !== 'TimeoutError') throw error;
        throw new Error(found ? `${css} is not visible` : `no element ${css}`);
      });
  };

  const clickable = (element, options) => waitForClickable(driver, element, options);

  const clickElement = async (element, options) => {
    for (let attempt = 0; ; attempt++) {
      await clickable(element, options);
      try {
        await element.click();
        return;
      } catch (error) {
        // Something came over the target between the look and the click,
        // which then reached nothing: it is looked for and tried again.
        if (error.name !== 'ElementClickInterceptedError' || attempt >= 5) throw error;
      }
    }
  };

  const app = {
    driver,
    dirs,
    vaultDir: path.join(dirs.dataHome, 'Velloran Vault'),
    driverPid: driverProcess.pid,
    sessionRequestedAt,
    output,
    call,
    async invoke(cmd, args = {}) {
      const result = await call(cmd, args);
      if (!result.ok) throw new Error(result.error);
      return result.value;
    },
    eval: (body, ...args) => driver.executeScript(body, ...args),
    find: (css) => driver.findElement(By.css(css)),
    waitFor,
    async waitForText(css, text, { timeout = DEFAULT_TIMEOUT } = {}) {
      const element = await waitFor(css, { timeout });
      await driver.wait(async () => (await element.getText()).includes(text), timeout, `${css} never showed "${text}"`);
      return element;
    },
    async waitForGone(css, { timeout = DEFAULT_TIMEOUT } = {}) {
      await driver.wait(async () => (await findAll(driver, By.css(css))).length === 0, timeout, `${css} stayed`);
    },
    // Loads the page again from the start (the interface locks) and waits
    // for the new one.
    async reload() {
      await driver.navigate().refresh();
      await waitForPage(driver, 60_000);
    },
    // A control that the page draws again while it is waited for is found
    // again by its selector.
    async click(css, { timeout = DEFAULT_TIMEOUT } = {}) {
      for (let attempt = 0; ; attempt++) {
        try {
          await clickElement(await waitFor(css, { timeout }), { timeout });
          return;
        } catch (error) {
          if (error.name !== 'StaleElementReferenceError' || attempt >= 5) throw error;
        }
      }
    },
    clickElement,
    waitForClickable: clickable,
    waitForSteady: (css, options) => waitForSteady(driver, css, options),
    framesDrawn: (count) => framesDrawn(driver, count),
    async type(css, text, { clear = true } = {}) {
      const element = await waitFor(css);
      if (clear) await element.clear();
      await element.sendKeys(text);
    },
    async text(css) {
      return (await waitFor(css)).getText();
    },
    shot: () => shot(driver),
    screenshot: (name) => screenshot(driver, name),
    answerFileDialog: (filePath, { title, timeout = DEFAULT_TIMEOUT } = {}) =>
      answerFileDialog(filePath, { title, timeout }),
    cancelFileDialog: ({ title, timeout = DEFAULT_TIMEOUT } = {}) => cancelFileDialog({ title, timeout }),
    async restart() {
      await quit({ keepDirs: true });
      return launch({ dirs, program });
    },
    quit,
  };
  return app;
}
