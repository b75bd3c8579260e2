// Prints how long the dashboard takes with many items in the real window:
// unlock to all 1,000 rows shown, a keystroke in the search box to the
// narrowed list, clearing it back to the full list, the frames while the
// list of 300 rows and then the whole list scroll, and the resident memory of
// the window's processes at the end. Figures, not a test.
//
//   VELLORAN_BUILD_DIR=build GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node bench/dashboard_figures.mjs [runs] [program ...]
//
// With several programs (test builds of the window, e.g. one built from an
// older page kept aside) all are measured in the same run, step by step in
// turn, and the later ones are also given as ratios of the first. Without,
// the program of VELLORAN_BUILD_DIR is measured. DASHBOARD_ITEMS=20 (or any
// count up to 10,000) measures a vault of that many items instead of 1,000:
// what a keystroke costs with a short list shows what the window spends on
// it whatever the list holds.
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
import { readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { livePids, programPath, statFields } from '../tests/e2e/harness.mjs';
import { MASTER, launchVault } from '../tests/e2e/vaultScreens.mjs';

const runs = Number(process.argv[2] ?? 3);
const programs = process.argv.length > 3 ? process.argv.slice(3) : [programPath];
const ITEMS = Number(process.env.DASHBOARD_ITEMS ?? 1000);
const SCROLLED = Math.min(300, ITEMS);
const noteTitle = (i) => 'Note ' + String(i).padStart(4, '0');
// The titles holding a "5": 271 of "Note 0000".."Note 0999".
const NARROWED = Array.from({ length: ITEMS }, (_, i) => noteTitle(i)).filter((title) => title.includes('5')).length;
if (!(NARROWED > 0 && ITEMS <= 10_000)) throw new Error('DASHBOARD_ITEMS takes 6 to 10,000 items');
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
// Resident memory of a process and everything it started, in MiB.
function residentMiB(root) {
  let kib = 0;
  for (const pid of processTree(root)) {
    try {
      kib += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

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

async function createNotes(app, from, to) {
  const titles = Array.from({ length: to - from }, (_, k) => noteTitle(from + k));
  const made = await app.driver.executeAsyncScript(
    `
    const [titles, from, done] = arguments;
    (async () => {
      for (const [k, title] of titles.entries()) {
        await window.__VELLORAN_IPC__.invoke('create_note', { title, content: 'body ' + (from + k), isMarkdown: false });
      }
      return titles.length;
    })().then(done, (e) => done(String(e)));`,
    titles,
    from,
  );
  if (made !== titles.length) throw new Error(`creating the notes failed: ${made}`);
}

async function reloadOntoUnlock(app) {
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: 20_000 });
  await app.closeToasts();
}

// One window per program, all open at once; each step is taken in every
// window in turn, so that all of them meet the same machine load.
async function measureAll() {
  const apps = [];
  try {
    for (const program of programs) {
      const app = await launchVault({ program });
      app.pid = windowProcess(program);
      apps.push(app);
      await app.invoke('initialize_vault', { masterPassword: MASTER });
      await app.driver.manage().setTimeouts({ script: 600_000 });
      await createNotes(app, 0, SCROLLED);
    }
    const keys = ['scroll', 'scrollCpu', 'fullScroll', 'fullScrollSlow', 'fullScrollCpu', 'memory'];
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
        await app.unlock();
        await app.waitForRows(SCROLLED, 60_000);
        // The entrance and the charts' animation are over before scrolling.
        await sleep(2500);
        const [times, cpu] = await timed(app, () => app.driver.executeAsyncScript(scrollFrames));
        figures[i].scroll.push(median(times));
        figures[i].scrollCpu.push(cpu / times.length);
        console.log(`${programs[i]} run ${run + 1}: scroll ${SCROLLED} rows: ${describeScroll(times, cpu)}`);
      }
    }
    for (const app of apps) await createNotes(app, SCROLLED, ITEMS);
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
        const memory = residentMiB(app.pid);
        record(i, 'unlock', open, openCpu);
        record(i, 'keystroke', search, searchCpu);
        record(i, 'clear', clear, clearCpu);
        figures[i].fullScroll.push(median(times));
        figures[i].fullScrollSlow.push(times.filter((t) => t > 100).length);
        figures[i].fullScrollCpu.push(scrollCpu / times.length);
        figures[i].memory.push(memory);
        console.log(`${programs[i]} run ${run + 1}:`);
        console.log(`  unlock -> ${ITEMS} rows: ${describe(open, openCpu)}`);
        console.log(`  scroll ${ITEMS} rows: ${describeScroll(times, scrollCpu)}`);
        console.log(`  keystroke -> ${NARROWED} rows: ${describe(search, searchCpu)}`);
        console.log(`  clear -> ${ITEMS} rows: ${describe(clear, clearCpu)}`);
        console.log(`  resident memory of the window's processes: ${memory.toFixed(0)} MiB`);
        await sleep(1000);
      }
    }
    return figures.map((f) => Object.fromEntries(Object.entries(f).map(([key, values]) => [key, median(values)])));
  } finally {
    for (const app of apps) await app.quit();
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
  `${f.fullScrollSlow} frames over 100 ms; memory ${f.memory.toFixed(0)} MiB`;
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
