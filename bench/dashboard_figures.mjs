// Prints how long the dashboard takes with many items in the real window:
// unlock to all 1,000 rows shown, a keystroke in the search box to the
// narrowed list, clearing it back to the full list, the frames while the
// list of 300 rows and then the whole list scroll, and the memory of the
// window's processes (PSS, each shared page counted once in shares, beside
// RSS) at the unlock screen, with the list open, and after each of five
// sign-outs and unlocks. Figures, not a test.
//
//   VELLORAN_BUILD_DIR=build GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node bench/dashboard_figures.mjs [runs] [program ...]
//
// With several programs (test builds of the window, e.g. one built from an
// older page kept aside) all are measured in the same run, step by step in
// turn, and the later ones are also given as ratios of the first. Without,
// the program of VELLORAN_BUILD_DIR is measured. DASHBOARD_ITEMS=20 (or any
// count up to 50,000) measures a vault of that many items instead of 1,000:
// what a keystroke costs with a short list shows what the window spends on
// it whatever the list holds. The vaults are made without a window, by the
// build's `vault-ipc`, and each window is given a copy.
//
// Each step gives when all its rows were painted, when its first screen of
// rows was (the first ten rows, the ones expected there), and the longest gap
// between two frames meanwhile: the longest the page could not answer the
// user.
//
// Each run reloads the page onto the unlock screen of the same vault. The
// clock runs inside the page, from the submit or keydown to the frame painted
// after the list holds the expected rows, so the driver's own delays stay out
// of the figures. The busy gaps are the frames more than 100 ms apart. Each
// step also gives the processor time the window's processes (the program and
// its web processes) spent on it, read from /proc: on a machine shared with
// other work the clock in the page waits for the processor too, while this
// figure hardly moves.
import { execFileSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  renameSync,
  rmSync,
} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir, livePids, programPath, statFields } from '../tests/e2e/harness.mjs';
import { MASTER, launchVault } from '../tests/e2e/vaultScreens.mjs';

const runs = Number(process.argv[2] ?? 3);
const programs = process.argv.length > 3 ? process.argv.slice(3) : [programPath];
const ITEMS = Number(process.env.DASHBOARD_ITEMS ?? 1000);
const SCROLLED = Math.min(300, ITEMS);
const noteTitle = (i) => 'Note ' + String(i).padStart(4, '0');
// The titles holding a "5": 271 of "Note 0000".."Note 0999".
const NARROWED = Array.from({ length: ITEMS }, (_, i) => noteTitle(i)).filter((title) => title.includes('5')).length;
if (!(NARROWED > 0 && ITEMS <= 50_000)) throw new Error('DASHBOARD_ITEMS takes 6 to 50,000 items');
const LOCK_CYCLES = Number(process.env.DASHBOARD_LOCK_CYCLES ?? 5);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the clock at the next `startEvent` on `target` and stops it at the
// second frame after the list holds `count` rows (the first frame with them
// has then been painted). The first screen is the first SCREEN_ROWS rows:
// it counts as painted at the second frame after the list starts with rows
// that pass `firstRows` (the titles expected there, or a text each holds).
const SCREEN_ROWS = 10;
const watch = (startEvent, count, firstRows) => `
  const target = arguments[0] ?? document;
  window.__perf = { done: null, firstAt: null, busy: [], longest: 0 };
  const perf = window.__perf;
  const first = ${JSON.stringify(firstRows ?? {})};
  const shown = Math.min(${SCREEN_ROWS}, ${count});
  const firstScreen = () => {
    const rows = document.querySelectorAll('[data-testid=item-row] h3');
    if (rows.length < shown) return false;
    for (let j = 0; j < shown; j++) {
      const title = rows[j].textContent;
      if (first.titles ? title !== first.titles[j] : !title.includes(first.holding ?? '')) return false;
    }
    return true;
  };
  target.addEventListener(${JSON.stringify(startEvent)}, () => {
    perf.start = performance.now();
    let last = perf.start;
    const frame = (now) => {
      if (now - last > 100) perf.busy.push(Math.round(now - last));
      perf.longest = Math.max(perf.longest, now - last);
      last = now;
      if (perf.done === null) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    // The rows are counted from what each change adds and removes: a walk
    // of the whole page after every change would cost the page a walk of
    // all its rows for every slice of a list shown in slices.
    const rowsIn = (node) =>
      node.nodeType !== 1 ? 0 : node.matches('[data-testid=item-row]') ? 1 : node.querySelectorAll('[data-testid=item-row]').length;
    let count = document.querySelectorAll('[data-testid=item-row]').length;
    const rows = () => count;
    let firstSeen = false;
    const observer = new MutationObserver((changes) => {
      for (const change of changes) {
        change.addedNodes.forEach((node) => (count += rowsIn(node)));
        change.removedNodes.forEach((node) => (count -= rowsIn(node)));
      }
      if (!firstSeen && firstScreen()) {
        firstSeen = true;
        requestAnimationFrame(() => requestAnimationFrame(() => { perf.firstAt = performance.now() - perf.start; }));
      }
      if (rows() !== ${count}) return;
      observer.disconnect();
      perf.rowsAt = performance.now() - perf.start;
      // A first screen never seen is a fault of the figures, shown as such.
      if (!firstSeen) perf.firstAt = NaN;
      requestAnimationFrame(() => requestAnimationFrame(() => { perf.done = performance.now() - perf.start; }));
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  }, { capture: true, once: true });`;

// Scrolls the page's scrolling area down 40 px per frame for 150 frames
// (about 50 rows) and answers the frame times (ms between animation frames).
const scrollFrames = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector('[data-testid=item-list]').closest('.overflow-auto');
  area.scrollTop = 0;
  const times = [];
  let last = null;
  const frame = (now) => {
    if (last !== null) times.push(now - last);
    last = now;
    if (times.length === 150) return done(times);
    area.scrollTop += 40;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

// Waits inside the page, so that no driver call every few milliseconds adds
// to the work being measured.
const result = (app) =>
  app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const settled = () => window.__perf.done !== null && window.__perf.firstAt !== null;
    const check = () => (settled() ? done(window.__perf) : setTimeout(check, 50));
    check();`);
const describe = (perf, cpu) =>
  `${perf.done.toFixed(0)} ms, first screen ${perf.firstAt.toFixed(0)} ms, longest busy gap ` +
  `${perf.longest.toFixed(0)} ms, processor ${cpu.toFixed(0)} ms ` +
  `(rows in the page at ${perf.rowsAt.toFixed(0)} ms; busy gaps ${perf.busy.join(', ') || 'none'})`;
const describeScroll = (times, cpu) =>
  `median frame ${median(times).toFixed(1)} ms over ${times.length} frames, ` +
  `${times.filter((t) => t > 100).length} over 100 ms, the worst ${Math.max(...times).toFixed(0)} ms, ` +
  `processor ${(cpu / times.length).toFixed(1)} ms a frame`;
// The memory of a process and everything it started, in MiB: proportional
// (PSS, a page shared by n processes counted as 1/n in each) and resident.
// `processes` gives each process's PSS by its command name.
function memoryMiB(root) {
  let pss = 0;
  let rss = 0;
  const processes = {};
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const own = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += own;
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      processes[name] = (processes[name] ?? 0) + own / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return { pss: pss / 1024, rss: rss / 1024, processes };
}
const describeMemory = ({ pss, rss }) => `PSS ${pss.toFixed(0)} MiB (RSS ${rss.toFixed(0)} MiB)`;
const describeProcesses = ({ processes }) =>
  Object.entries(processes)
    .map(([name, mib]) => `${name} ${mib.toFixed(0)}`)
    .join(', ') + ' MiB';

const tickMs = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const claimed = new Set();
// The program's own process started for this window: the newest one of that
// file not yet claimed by an earlier window.
function windowProcess(program) {
  const target = realpathSync(program);
  const found = livePids().filter((pid) => {
    try {
      return !claimed.has(pid) && readlinkSync(`/proc/${pid}/exe`) === target;
    } catch {
      return false;
    }
  });
  const pid = found.sort((a, b) => Number(b) - Number(a))[0];
  if (!pid) throw new Error(`no process of ${program}`);
  claimed.add(pid);
  return pid;
}
// A process and everything it started.
function processTree(root) {
  const parents = new Map();
  for (const pid of livePids()) {
    try {
      parents.set(pid, statFields(pid)[1]);
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grown = true;
      }
    }
  }
  return tree;
}
// User and system time of a process and everything it started, in ms.
function processorMs(root) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const fields = statFields(pid);
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks * tickMs;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Two vault files, one of SCROLLED notes and one of ITEMS, made by the
// dispatcher without a window in memory-backed folders, where each insert's
// sync to disk costs nothing.
function makeVaults() {
  const shm = existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
  const root = mkdtempSync(path.join(shm, 'velloran-dashboard-figures-'));
  const vaultIpc = path.join(buildDir, 'src', 'vault-ipc');
  const notes = (from, to) =>
    Array.from({ length: to - from }, (_, k) => ({
      cmd: 'create_note',
      args: { title: noteTitle(from + k), content: 'body ' + (from + k), isMarkdown: false },
    }));
  const vaultFile = path.join(root, 'data', 'Velloran Vault', 'vault.db');
  const run = (requests) => {
    const replies = execFileSync(vaultIpc, ['--ordered'], {
      input: requests.map((r) => JSON.stringify(r)).join('\n') + '\n',
      env: { ...process.env, XDG_DATA_HOME: path.join(root, 'data') },
      maxBuffer: 64 * 1024 * 1024,
    })
      .toString()
      .trim()
      .split('\n');
    const failed = replies.filter((line) => !('ok' in JSON.parse(line)));
    if (failed.length) throw new Error(`making the vault failed: ${failed[0]}`);
  };
  const unlock = { cmd: 'initialize_vault', args: { masterPassword: MASTER } };
  run([unlock, ...notes(0, SCROLLED)]);
  const small = path.join(root, 'small.db');
  copyFileSync(vaultFile, small);
  run([unlock, ...notes(SCROLLED, ITEMS)]);
  const full = path.join(root, 'full.db');
  copyFileSync(vaultFile, full);
  return { root, small, full };
}

// Gives the window the vault `file`, renamed into place: a vault the window
// still has open keeps its own file until the next unlock opens this one.
function placeVault(app, file) {
  mkdirSync(app.vaultDir, { recursive: true });
  const next = path.join(app.vaultDir, 'vault.db.next');
  copyFileSync(file, next);
  renameSync(next, path.join(app.vaultDir, 'vault.db'));
}

// Signs out from the settings page's security tab, unlocks again, and goes
// back to the dashboard with every row. The buttons are pressed by the page
// itself, so that the driver's session holds no element of a dashboard left
// behind, which would keep that dashboard's rows in memory with it.
async function lockAndUnlock(app) {
  const press = (find, what) =>
    app.driver.wait(
      () => app.eval(`const button = ${find}; if (!button) return false; button.click(); return true;`),
      120_000,
      `no ${what} to press`,
    );
  const byText = (text) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '${text}')`;
  await press(`document.querySelector('button[aria-label=Settings]')`, 'Settings');
  await press(`document.querySelector('[role=tab][aria-label=Security]')`, 'Security tab');
  await press(byText('Sign Out'), 'Sign Out');
  await app.waitFor('input[aria-label="Master password"]', { timeout: 120_000 });
  await app.closeToasts();
  await app.unlock();
  await press(`document.querySelector('button[aria-label=Back]')`, 'Back');
  await app.waitForRows(ITEMS, 600_000);
}

// Whether the page lets go of the dashboards it leaves. Before each
// sign-out the page keeps weak references to that dashboard's list, its last
// row, its search box, and a copy of the list (the same nodes, built apart
// from the page). After the last cycle the heap is filled with short-lived
// garbage until the engine has collected, and the references still holding
// are counted: a copy gone while the list stays means something still reaches
// the old dashboard, and memory that grows while all are gone is the engine's.
const keepSight = `
  const list = document.querySelector('[data-testid=item-list]');
  const rows = list.querySelectorAll('[data-testid=item-row]');
  const search = document.querySelector('input[placeholder="Search items..."]');
  const kept = [list, rows[rows.length - 1], search, list.cloneNode(true)];
  (window.__leftDashboards ??= []).push(kept.map((node) => new WeakRef(node)));`;
const LEFT_PARTS = ['lists', 'last rows', 'search boxes', 'copies of the list'];
const pressHeap = `
  const done = arguments[arguments.length - 1];
  let round = 0;
  const press = () => {
    let junk = [];
    for (let i = 0; i < 200; i++) junk.push(new Array(50000).fill(round + i));
    junk = null;
    if (++round < 30) return setTimeout(press, 0);
    const left = window.__leftDashboards;
    done(left[0].map((_, k) => left.filter((refs) => refs[k].deref()?.isConnected === false).length));
  };
  press();`;

async function reloadOntoUnlock(app) {
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: 20_000 });
  await app.closeToasts();
}

// One window per program, all open at once; each step is taken in every
// window in turn, so that all of them meet the same machine load.
async function measureAll() {
  const apps = [];
  const vaults = makeVaults();
  try {
    for (const program of programs) {
      const app = await launchVault({ program });
      app.pid = windowProcess(program);
      apps.push(app);
      placeVault(app, vaults.small);
      await app.driver.manage().setTimeouts({ script: 600_000 });
    }
    const keys = ['scroll', 'scrollCpu', 'fullScroll', 'fullScrollSlow', 'fullScrollCpu', 'memory', 'rss'];
    keys.push('startMemory', 'smallMemory', 'cycleFirst', 'cycleLast');
    for (const step of ['unlock', 'keystroke', 'clear']) keys.push(step, step + 'First', step + 'Gap', step + 'Cpu');
    const figures = programs.map(() => Object.fromEntries(keys.map((key) => [key, []])));
    const record = (i, step, perf, cpu) => {
      figures[i][step].push(perf.done);
      figures[i][step + 'First'].push(perf.firstAt);
      figures[i][step + 'Gap'].push(perf.longest);
      figures[i][step + 'Cpu'].push(cpu);
    };
    // Runs a step and answers its result with the processor time it took.
    const timed = async (app, step) => {
      const before = processorMs(app.pid);
      const value = await step();
      return [value, processorMs(app.pid) - before];
    };
    for (let run = 0; run < runs; run++) {
      for (const [i, app] of apps.entries()) {
        await reloadOntoUnlock(app);
        if (run === 0) figures[i].startMemory.push(memoryMiB(app.pid).pss);
        await app.unlock();
        await app.waitForRows(SCROLLED, 60_000);
        // The entrance and the charts' animation are over before scrolling.
        await sleep(2500);
        const [times, cpu] = await timed(app, () => app.driver.executeAsyncScript(scrollFrames));
        figures[i].scroll.push(median(times));
        figures[i].scrollCpu.push(cpu / times.length);
        const memory = memoryMiB(app.pid);
        figures[i].smallMemory.push(memory.pss);
        console.log(`${programs[i]} run ${run + 1}: scroll ${SCROLLED} rows: ${describeScroll(times, cpu)}`);
        console.log(`  memory with ${SCROLLED} rows: ${describeMemory(memory)}`);
      }
    }
    for (const app of apps) placeVault(app, vaults.full);
    for (let run = 0; run < runs; run++) {
      for (const [i, app] of apps.entries()) {
        await reloadOntoUnlock(app);
        await app.eval(watch('submit', ITEMS));
        const [open, openCpu] = await timed(app, async () => {
          await app.unlock();
          return result(app);
        });
        // Let the entrance animations finish before scrolling and typing.
        await sleep(2000);
        const fullFirst = await app.eval(
          `return [...document.querySelectorAll('[data-testid=item-row] h3')].slice(0, ${SCREEN_ROWS}).map((h) => h.textContent)`,
        );
        const [times, scrollCpu] = await timed(app, () => app.driver.executeAsyncScript(scrollFrames));
        await app.eval(`document.querySelector('[data-testid=item-list]').closest('.overflow-auto').scrollTop = 0`);
        await sleep(500);

        const box = await app.find('input[placeholder="Search items..."]');
        await app.eval(watch('keydown', NARROWED, { holding: '5' }), box);
        const [search, searchCpu] = await timed(app, async () => {
          await box.sendKeys('5');
          return result(app);
        });
        await sleep(1000);
        await app.eval(watch('keydown', ITEMS, { titles: fullFirst }), box);
        const [clear, clearCpu] = await timed(app, async () => {
          await box.sendKeys('\uE003');
          return result(app);
        });
        await sleep(1000);
        const memory = memoryMiB(app.pid);
        record(i, 'unlock', open, openCpu);
        record(i, 'keystroke', search, searchCpu);
        record(i, 'clear', clear, clearCpu);
        figures[i].fullScroll.push(median(times));
        figures[i].fullScrollSlow.push(times.filter((t) => t > 100).length);
        figures[i].fullScrollCpu.push(scrollCpu / times.length);
        figures[i].memory.push(memory.pss);
        figures[i].rss.push(memory.rss);
        console.log(`${programs[i]} run ${run + 1}:`);
        console.log(`  unlock -> ${ITEMS} rows: ${describe(open, openCpu)}`);
        console.log(`  scroll ${ITEMS} rows: ${describeScroll(times, scrollCpu)}`);
        console.log(`  keystroke -> ${NARROWED} rows: ${describe(search, searchCpu)}`);
        console.log(`  clear -> ${ITEMS} rows: ${describe(clear, clearCpu)}`);
        console.log(`  memory of the window's processes: ${describeMemory(memory)}: ${describeProcesses(memory)}`);
        await sleep(1000);
      }
    }
    // The same window signs out and unlocks the vault again and again: what
    // it holds after the last time against the first.
    for (const [i, app] of apps.entries()) {
      const cycles = [];
      for (let cycle = 0; cycle < LOCK_CYCLES; cycle++) {
        await app.eval(keepSight);
        await lockAndUnlock(app);
        await sleep(2000);
        cycles.push(memoryMiB(app.pid));
      }
      const alive = await app.driver.executeAsyncScript(pressHeap);
      console.log(
        `${programs[i]}: of the ${LOCK_CYCLES} dashboards left, still in memory once the heap was pressed to ` +
          `collect: ${alive.map((count, k) => `${count} ${LEFT_PARTS[k]}`).join(', ')}; ` +
          `memory then ${describeMemory(memoryMiB(app.pid))}`,
      );
      figures[i].cycleFirst.push(cycles[0].pss);
      figures[i].cycleLast.push(cycles.at(-1).pss);
      console.log(
        `${programs[i]}: after each of ${LOCK_CYCLES} sign-outs and unlocks: ${cycles.map(describeMemory).join('; ')}`,
      );
      console.log(
        `  by process, after the first: ${describeProcesses(cycles[0])}; after the last: ${describeProcesses(cycles.at(-1))}`,
      );
    }
    return figures.map((f) => Object.fromEntries(Object.entries(f).map(([key, values]) => [key, median(values)])));
  } finally {
    for (const app of apps) await app.quit();
    rmSync(vaults.root, { recursive: true, force: true });
  }
}

const results = await measureAll();
const ms = (value) => value.toFixed(0) + ' ms';
const summary = (f) =>
  ['unlock', 'keystroke', 'clear']
    .map(
      (step) =>
        `${step} ${ms(f[step])} (first screen ${ms(f[step + 'First'])}, longest busy gap ${ms(f[step + 'Gap'])})`,
    )
    .join('; ') +
  `; scroll ${SCROLLED} rows: frame ${f.scroll.toFixed(1)} ms; scroll ${ITEMS} rows: frame ${f.fullScroll.toFixed(1)} ms, ` +
  `${f.fullScrollSlow} frames over 100 ms; memory (PSS) at the unlock screen ${f.startMemory.toFixed(0)} MiB, ` +
  `${SCROLLED} rows ${f.smallMemory.toFixed(0)} MiB, ${ITEMS} rows ${f.memory.toFixed(0)} MiB (RSS ${f.rss.toFixed(0)} MiB), ` +
  `${(((f.memory - f.smallMemory) * 1024) / (ITEMS - SCROLLED)).toFixed(1)} KiB a row over ${SCROLLED}; ` +
  `after ${LOCK_CYCLES} sign-outs and unlocks ${f.cycleLast.toFixed(0)} MiB, x${(f.cycleLast / f.cycleFirst).toFixed(2)} the first`;
for (const [i, figures] of results.entries()) {
  console.log(`${programs[i]}, median of ${runs}: ${summary(figures)}`);
  console.log(
    `${programs[i]}, processor time, median of ${runs}: unlock ${ms(figures.unlockCpu)}; ` +
      `keystroke ${ms(figures.keystrokeCpu)}; clear ${ms(figures.clearCpu)}; ` +
      `scroll ${figures.scrollCpu.toFixed(1)} ms a frame (${ITEMS} rows: ${figures.fullScrollCpu.toFixed(1)} ms)`,
  );
}
if (results.length > 1) {
  const [first] = results;
  for (let i = 1; i < results.length; i++) {
    const ratio = (key) => 'x' + (results[i][key] / first[key]).toFixed(2);
    const ratios = (keys) => keys.map((key) => `${key} ${ratio(key)}`).join('; ');
    console.log(
      `${programs[i]} against ${programs[0]}: ` +
        ratios(['unlock', 'unlockFirst', 'unlockGap', 'keystroke', 'keystrokeFirst', 'keystrokeGap']) +
        '; ' +
        ratios(['clear', 'clearFirst', 'clearGap', 'scroll', 'fullScroll', 'memory']),
    );
    console.log(
      `${programs[i]} against ${programs[0]}, processor time: ` +
        ratios(['unlockCpu', 'keystrokeCpu', 'clearCpu', 'scrollCpu', 'fullScrollCpu']),
    );
  }
}
