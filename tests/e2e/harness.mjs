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

import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const requireFromUi = createRequire(path.join(repoRoot, 'ui', 'package.json'));
const selenium = requireFromUi('selenium-webdriver');
export const { By, until, Key } = selenium;

// The name the program gives the driver in its application info.
const BROWSER_NAME = 'velloran-vault';
// A loaded build host runs the window five to ten times slower than an idle
// one; the waits allow for that and still end, so a real fault fails.
const DEFAULT_TIMEOUT = 60_000;

export const buildDir = path.resolve(repoRoot, process.env.VELLORAN_BUILD_DIR ?? 'build');
export const programPath = path.join(buildDir, 'src', 'shell', 'velloran-vault-automation');
export const screenshotDir = path.join(repoRoot, 'artifacts', 'screenshots');

// Drivers still running; killed if the test process ends without quitting
// them (a failed assertion before quit, a timeout's SIGTERM).
const liveDrivers = new Set();
const killLiveDrivers = () => {
  for (const driverProcess of liveDrivers) driverProcess.kill('SIGKILL');
};
process.on('exit', killLiveDrivers);
for (const [signal, code] of [
  ['SIGINT', 130],
  ['SIGTERM', 143],
]) {
  process.once(signal, () => {
    killLiveDrivers();
    process.exit(code);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes of the system, and the fields of one's /proc stat line after
// its command name (state, parent, ...; field 3 of proc(5) comes first).
export const livePids = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name));
export const statFields = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  // The command name in parentheses may hold spaces; the fields follow it.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
};
// WebKit's driver can fail a search with a stale element when a match
// leaves the page while the search is answered (a toast on its way out);
// the search is then asked again.
export async function findAll(root, locator) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await root.findElements(locator);
    } catch (error) {
      if (error.name !== 'StaleElementReferenceError' || attempt >= 10) throw error;
    }
  }
}
const staleAsFalse = (error) => {
  if (error.name === 'StaleElementReferenceError') return false;
  throw error;
};

// Polls until `read` gives a value that `accept` takes, then returns it.
export async function settle(read, accept, what, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await read();
    if (accept(last)) return last;
    await sleep(100);
  }
  assert.fail(`${what}: still ${JSON.stringify(last)}`);
}

export const isRunning = (pid) => {
  try {
    return statFields(pid)[0] !== 'Z';
  } catch {
    return false;
  }
};
// What `parent` started and is still running.
export function runningChildren(parent) {
  return livePids().filter((pid) => {
    try {
      return statFields(pid)[1] === String(parent) && isRunning(pid);
    } catch {
      return false; // gone meanwhile
    }
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function makeDirs() {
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

async function xdotool(...args) {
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

// The page waits look once per drawn frame, and once a second when no frame
// comes (a window that is not shown draws none), so that they end by their
// limit whatever the page does.
export const FRAME_LOOP = `
  const LEFT_PAGE = 'it left the page';
  let token = 0;
  const schedule = (step) => {
    const mine = ++token;
    requestAnimationFrame(() => mine === token && step());
    setTimeout(() => mine === token && step(), 1000);
  };`;

// The end of both: `look` names what is still wrong, or nothing; done with
// { ok: true } once it has named nothing for `frames` frames and `ms`, else
// with { ok: false, why } at the limit. An element that has left the page
// never comes back to it: that ends the wait at once, with { ok: false,
// why, final: true }, so that its caller can look for the new one.
const untilSteady = (frames, ms) => `
  const started = performance.now();
  let steadySince = 0;
  let steadyFrames = 0;
  let why = 'no frame came';
  // The frame or the second that did not call this step is still due: it
  // must find the wait over, or it would go on looking (and scrolling its
  // target back into view under the next click) until its limit.
  const finish = (result) => {
    token++;
    done(result);
  };
  const step = () => {
    const reason = look();
    if (reason === LEFT_PAGE) {
      finish({ ok: false, why: reason, final: true });
      return;
    }
    if (reason) {
      why = reason;
      steadyFrames = 0;
      steadySince = performance.now();
    } else {
      steadyFrames++;
    }
    if (steadyFrames >= ${frames} && performance.now() - steadySince >= ${ms}) finish({ ok: true });
    else if (performance.now() - started > timeout) finish({ ok: false, why });
    else schedule(step);
  };
  schedule(step);`;

// Resolves { ok: true } once the element is enabled, in view, has kept its
// box for three frames and 100 ms, and the point a click aims at (its
// centre) belongs to it; else { ok: false, why } at the limit. A panel
// growing in, a toast sliding over it or a backdrop fading out would
// otherwise take the click, or let it land beside its target.
const CLICKABLE = `
  const [element, timeout, done] = arguments;
  ${FRAME_LOOP}
  const describe = (e) => (e ? e.outerHTML.slice(0, 200) : 'nothing');
  let last = null;
  let coveredFrames = 0;
  let framesSinceScroll = Infinity;
  // At once, whatever the page's own scroll-behavior: a smooth scroll
  // restarted frame after frame would keep the target moving.
  const bringIntoView = () => {
    if (framesSinceScroll < 20) return;
    framesSinceScroll = 0;
    element.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
  };
  const look = () => {
    framesSinceScroll++;
    if (!element.isConnected) return LEFT_PAGE;
    if (element.matches(':disabled')) return 'it is disabled';
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return 'it has no size';
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) {
      bringIntoView();
      return 'it was out of view';
    }
    // Whole pixels: a box that only wavers below one is where it will stay.
    const place = [box.left, box.top, box.width, box.height].map(Math.round).join();
    if (place !== last) {
      const was = last;
      last = place;
      return 'it was moving (' + was + ' to ' + place + ')';
    }
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(hit === element || element.contains(hit))) {
      // The title bar lies over the top of the scrolling page: a target
      // that stays under something is brought to the middle, once.
      if (++coveredFrames === 30) bringIntoView();
      return 'its centre shows ' + describe(hit);
    }
    return null;
  };
  ${untilSteady(3, 100)}`;

// Resolves { ok: true } once the last element matching the selector has
// kept its box for five frames and 150 ms, is fully opaque (itself and
// what holds it), and the page runs no animation or transition that ends.
const STEADY = `
  const [css, timeout, done] = arguments;
  ${FRAME_LOOP}
  let last = null;
  const opacity = (e) => {
    let product = 1;
    for (let at = e; at instanceof Element; at = at.parentElement) product *= Number(getComputedStyle(at).opacity);
    return product;
  };
  const look = () => {
    const element = [...document.querySelectorAll(css)].at(-1);
    if (!element) {
      last = null;
      return 'nothing matches';
    }
    const box = element.getBoundingClientRect();
    const place = [box.left, box.top, box.width, box.height].join();
    const moving = document.getAnimations().filter(
      (a) => a.playState === 'running' && Number.isFinite(a.effect?.getComputedTiming().endTime));
    if (place !== last || opacity(element) < 1 || moving.length > 0) {
      const was = last;
      last = place;
      return moving.length > 0
        ? moving.length + ' animations running'
        : 'at ' + place + ', opacity ' + opacity(element).toFixed(2) + ' (was ' + was + ')';
    }
    return null;
  };
  ${untilSteady(5, 150)}`;

const FRAMES_DRAWN = `
  const [count, done] = arguments;
  let drawn = 0;
  const frame = () => (++drawn >= count ? done(drawn) : requestAnimationFrame(frame));
  requestAnimationFrame(frame);`;

const SHOT_STARTS = `
  const dot = document.createElement('div');
  dot.id = 'shot-keeps-drawing';
  dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;background:#000;pointer-events:none';
  document.documentElement.append(dot);
  let frames = 0;
  const tick = () => {
    if (!dot.isConnected) return;
    dot.style.opacity = frames++ % 2 ? '0' : '0.001';
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;
const SHOT_ENDS = `document.getElementById('shot-keeps-drawing')?.remove();`;

// Until the page has loaded and its bridge is ready. A command that reaches
// a page on its way out fails; the next poll asks the new one.
async function waitForPage(driver, timeout) {
  await driver.wait(
    async () =>
      driver.executeScript('return document.readyState === "complete" && !!window.__VELLORAN_IPC__').catch(() => false),
    timeout,
    'the page did not load',
  );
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
  liveDrivers.add(driverProcess);
  driverProcess.once('exit', () => liveDrivers.delete(driverProcess));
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

  // The driver's screenshot waits for the page's next drawing, which an idle
  // page never makes when it is drawn without compositing. A pixel that
  // changes by less than one step of colour in every frame until the shot is
  // taken makes one at any load.
  const shot = async () => {
    await driver.executeScript(SHOT_STARTS);
    try {
      return Buffer.from(await driver.takeScreenshot(), 'base64');
    } finally {
      await driver.executeScript(SHOT_ENDS);
    }
  };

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

  // The page scripts' own limit stays below the driver's script timeout, so
  // that they report what they saw instead of a bare timeout.
  const pageLimit = (timeout) => Math.min(timeout, 110_000);

  const waitForClickable = async (element, { timeout = DEFAULT_TIMEOUT } = {}) => {
    const result = await driver.executeAsyncScript(CLICKABLE, element, pageLimit(timeout));
    if (!result.ok) throw new Error(`not clickable${result.final ? '' : ` within ${timeout} ms`}: ${result.why}`);
  };

  const clickElement = async (element, options) => {
    for (let attempt = 0; ; attempt++) {
      await waitForClickable(element, options);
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
    waitForClickable,
    async waitForSteady(css, { timeout = DEFAULT_TIMEOUT } = {}) {
      const result = await driver.executeAsyncScript(STEADY, css, pageLimit(timeout));
      if (!result.ok) throw new Error(`${css} never held still within ${timeout} ms: ${result.why}`);
    },
    framesDrawn: (count = 2) => driver.executeAsyncScript(FRAMES_DRAWN, count),
    async type(css, text, { clear = true } = {}) {
      const element = await waitFor(css);
      if (clear) await element.clear();
      await element.sendKeys(text);
    },
    async text(css) {
      return (await waitFor(css)).getText();
    },
    shot,
    async screenshot(name) {
      await mkdir(screenshotDir, { recursive: true });
      const file = path.join(screenshotDir, `${name}.png`);
      await writeFile(file, await shot());
      return file;
    },
    async answerFileDialog(filePath, { title, timeout = DEFAULT_TIMEOUT } = {}) {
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
    },
    async cancelFileDialog({ title, timeout = DEFAULT_TIMEOUT } = {}) {
      const id = await waitForWindow(title, timeout);
      await keepTrying(id, 'stayed open after Escape', () => xdotool('key', 'Escape'));
    },
    async restart() {
      await quit({ keepDirs: true });
      return launch({ dirs, program });
    },
    quit,
  };
  return app;
}
