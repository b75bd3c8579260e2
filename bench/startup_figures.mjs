// Prints start-up figures of the window as a user meets them, measured from
// outside every program on a private Xvfb screen that this script starts
// (screen_frames.mjs), from the moment each program is executed:
//
//   - exec -> first frame of the window, its mean colour, and how long the
//     window showed anything unlike its final screen (a blank white window)
//     or mostly light blocks;
//   - exec -> start screen settled: the screen stays as it finally is;
//   - the resident memory of the program and its web processes then;
//   - password + Return -> dashboard settled, on a vault of 1,000 items;
//   - the close button pressed -> window gone -> process ended.
//
//   node bench/startup_figures.mjs [runs] [program ...]
//
// Programs default to the product of VELLORAN_BUILD_DIR (default "build");
// given several (a copy of an older build, say), all are measured in turn in
// every run, and the later ones as ratios of the first. Where the peer
// desktop password manager is installed (`keepassxc` on the PATH, started
// with no database), it takes its turn in each run too, and the start-up
// figures are given as ratios to it. No window manager runs; nothing inside
// the pages is asked.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { describe, looksAlike, settledAt, startScreen, waitForStill } from '../tests/e2e/screen_frames.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(repoRoot, process.env.VELLORAN_BUILD_DIR ?? 'build');
const runs = Number(process.argv[2] ?? 5);
const programs = (
  process.argv.length > 3 ? process.argv.slice(3) : [path.join(buildDir, 'src/shell/velloran-vault')]
).map((p) => path.resolve(p));
const vaultIpc = path.join(buildDir, 'src', 'vault-ipc');
const MASTER = 'correct horse battery 1';
const ITEMS = 1000;
// Longer than any still moment of a start (a blank window waiting for its
// page) seen so far.
const QUIET_MS = 3000;
const TIMEOUT_MS = 25_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const which = (name) => {
  try {
    return (
      execFileSync('sh', ['-c', `command -v ${name}`])
        .toString()
        .trim() || null
    );
  } catch {
    return null;
  }
};

for (const program of [...programs, vaultIpc]) {
  if (!existsSync(program)) throw new Error(`${program} is missing: build first`);
}
const peerPath = which('keepassxc');
const subjects = [
  ...programs.map((program) => ({
    name: path.relative(process.cwd(), program) || program,
    program,
    ours: true,
  })),
  ...(peerPath ? [{ name: 'keepassxc (peer)', program: peerPath, ours: false }] : []),
];

for (const subject of subjects) subject.cache = mkdtempSync(path.join(os.tmpdir(), 'velloran-startup-cache-'));
const screen = await startScreen();
const xdotool = (...args) =>
  execFileSync('xdotool', args, {
    env: { ...process.env, DISPLAY: screen.display },
  });

// Fresh home, data and configuration folders for every start; the cache
// folder is the subject's own across runs, as a user's is across starts (the
// GL shader cache lives there, and the first start fills it: run 1 is a
// cold start, and its figures are kept out of the medians).
function freshDirs(subject) {
  const root = mkdtempSync(path.join(os.tmpdir(), 'velloran-startup-'));
  const dirs = { root, home: path.join(root, 'home'), data: path.join(root, 'data'), cache: subject.cache };
  dirs.config = path.join(root, 'config');
  dirs.runtime = path.join(root, 'runtime');
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dirs;
}

function environmentFor(dirs) {
  return {
    ...process.env,
    DISPLAY: screen.display,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    XDG_RUNTIME_DIR: dirs.runtime,
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
  };
}

// A vault of ITEMS notes, made once through the real dispatcher and copied
// into each unlock run's data folder.
function makeVault() {
  const data = mkdtempSync(path.join(os.tmpdir(), 'velloran-startup-vault-'));
  const lines = [
    JSON.stringify({
      cmd: 'initialize_vault',
      args: { masterPassword: MASTER },
    }),
  ];
  for (let i = 0; i < ITEMS; i++) {
    const title = 'Note ' + String(i).padStart(4, '0');
    lines.push(
      JSON.stringify({
        cmd: 'create_note',
        args: { title, content: 'body ' + i, isMarkdown: false },
      }),
    );
  }
  const out = execFileSync(vaultIpc, ['--ordered'], {
    input: lines.join('\n') + '\n',
    env: { ...process.env, XDG_DATA_HOME: data },
    maxBuffer: 64 << 20,
  }).toString();
  const failed = out.split('\n').filter((line) => line.startsWith('{"err"'));
  if (failed.length) throw new Error(`vault-ipc: ${failed[0]}`);
  return data;
}

function descendants(pid) {
  const parents = new Map();
  for (const name of execFileSync('ls', ['/proc']).toString().split('\n')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(name, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // gone meanwhile
    }
  }
  const found = [String(pid)];
  for (let i = 0; i < found.length; i++) {
    for (const [child, parent] of parents) if (parent === found[i]) found.push(child);
  }
  return found;
}

function residentKiB(pid) {
  let rss = 0;
  let pss = 0;
  for (const p of descendants(pid)) {
    try {
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
      pss += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { rss, pss };
}

// Each start begins on a bare screen: the window of the start before may
// still be going away.
async function start(subject, dirs) {
  for (let waited = 0; waited < 3000 && describe(screen.sample()).lit > 0; waited += 20) await sleep(20);
  const t0 = performance.now();
  const watch = screen.watch(t0);
  const child = spawn(subject.program, [], {
    env: environmentFor(dirs),
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  const exited = new Promise((resolve) => child.once('exit', () => resolve(performance.now() - t0)));
  return { t0, watch, child, exited };
}

// Closes the window as a user does: our close button at the right end of
// the title bar (1rem from the edge, 2rem square, in a 3rem bar), the
// peer's quit shortcut. Without a window manager the keyboard follows the
// pointer.
async function close(subject, run, box) {
  const at = performance.now() - run.t0;
  if (subject.ours) {
    xdotool('mousemove', String(box.x + box.width - 32), String(box.y + 24));
    await sleep(300);
    xdotool('click', '1');
  } else {
    xdotool('mousemove', String(box.x + box.width / 2), String(box.y + box.height / 2));
    xdotool('key', 'ctrl+q');
  }
  const ended = await Promise.race([run.exited, sleep(10_000).then(() => null)]);
  if (ended === null) run.child.kill('SIGKILL');
  await sleep(100);
  const frames = await run.watch.stop();
  const gone = frames.find((f) => f.at > at && describe(f.grid).lit === 0)?.at ?? null;
  return { pressed: subject.ours ? at + 300 : at, gone, ended };
}

// How long the lit window showed frames unlike its final screen (most of
// its blocks far from the final ones), and frames mostly of light blocks.
function looks(frames, until) {
  const final = frames.findLast((f) => f.at <= until).grid;
  let unlike = 0;
  let light = 0;
  let lightUntil = null;
  for (let i = 0; i < frames.length && frames[i].at < until; i++) {
    const shown = describe(frames[i].grid);
    if (shown.lit === 0) continue;
    const span = (frames[i + 1]?.at ?? until) - frames[i].at;
    let far = 0;
    const grid = frames[i].grid;
    for (let c = 0; c < grid.length; c += 3) {
      const d =
        Math.abs(grid[c] - final[c]) + Math.abs(grid[c + 1] - final[c + 1]) + Math.abs(grid[c + 2] - final[c + 2]);
      if (d > 96) far++;
    }
    if (far > shown.lit / 2) unlike += span;
    if (shown.lightShare > 0.5) {
      light += span;
      lightUntil = frames[i].at + span;
    }
  }
  return { unlike, light, lightUntil };
}

async function measureStart(subject) {
  const dirs = freshDirs(subject);
  const run = await start(subject, dirs);
  try {
    const still = await waitForStill(run.watch, run.t0, {
      quietMs: QUIET_MS,
      timeoutMs: TIMEOUT_MS,
      ready: (grid) => describe(grid).lit > 0,
    });
    const memory = residentKiB(run.child.pid);
    const frames = run.watch.frames;
    const first = frames.find((f) => describe(f.grid).lit > 0);
    const settled = still ? settledAt(frames) : null;
    const finalBox = describe(frames.at(-1).grid).box;
    const shut = await close(subject, run, finalBox);
    const look = looks(frames, settled ?? frames.at(-1).at);
    return {
      first: first?.at ?? null,
      firstColour: first ? describe(first.grid).colour : null,
      finalColour: describe(frames.findLast((f) => f.at <= (settled ?? Infinity)).grid).colour,
      settled,
      ...look,
      memory,
      closeGone: shut.gone === null ? null : shut.gone - shut.pressed,
      pressedToEnded: shut.ended === null ? null : shut.ended - shut.pressed,
    };
  } finally {
    run.child.kill('SIGKILL');
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

async function measureUnlock(subject, vault) {
  const dirs = freshDirs(subject);
  cpSync(vault, dirs.data, { recursive: true });
  const run = await start(subject, dirs);
  try {
    const ready = (grid) => describe(grid).lit > 0;
    if (
      !(await waitForStill(run.watch, run.t0, {
        quietMs: 1500,
        timeoutMs: TIMEOUT_MS,
        ready,
      }))
    )
      return null;
    const box = describe(run.watch.frames.at(-1).grid).box;
    xdotool('mousemove', String(box.x + box.width / 2), String(box.y + box.height - 20));
    xdotool('type', '--delay', '0', MASTER);
    await waitForStill(run.watch, run.t0, {
      from: performance.now() - run.t0,
      quietMs: 500,
      timeoutMs: 5000,
    });
    const before = run.watch.frames.at(-1).grid;
    const from = performance.now() - run.t0;
    xdotool('key', 'Return');
    const still = await waitForStill(run.watch, run.t0, {
      from,
      quietMs: QUIET_MS,
      timeoutMs: TIMEOUT_MS,
    });
    const frames = run.watch.frames;
    const answered = frames.find((f) => f.at > from && !looksAlike(f.grid, before));
    const result = {
      answered: answered ? answered.at - from : null,
      settled: still ? settledAt(frames, from) - from : null,
    };
    // The welcome toast lies over the close button until it leaves.
    const settledAtEnd = performance.now() - run.t0;
    await waitForStill(run.watch, run.t0, { from: settledAtEnd, quietMs: 500, timeoutMs: 7000 });
    const shut = await close(subject, run, describe(frames.at(-1).grid).box);
    result.pressedToEnded = shut.ended === null ? null : shut.ended - shut.pressed;
    return result;
  } finally {
    run.child.kill('SIGKILL');
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

const ms = (v) => (v === null || v === undefined ? '—' : `${Math.round(v)} ms`);
const mib = (kib) => (kib / 1024).toFixed(0);
const median = (values) => {
  const known = values.filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  if (known.length === 0) return null;
  const mid = known.length >> 1;
  return known.length % 2 ? known[mid] : (known[mid - 1] + known[mid]) / 2;
};

const vault = makeVault();
const starts = subjects.map(() => []);
const unlocks = subjects.map(() => []);
try {
  for (let r = 1; r <= runs; r++) {
    for (const [i, subject] of subjects.entries()) {
      const s = await measureStart(subject);
      starts[i].push(s);
      console.log(
        `run ${r} ${subject.name}: first frame ${ms(s.first)} (${s.firstColour}), settled ${ms(s.settled)} ` +
          `(${s.finalColour}); unlike the final screen ${ms(s.unlike)}, light ${ms(s.light)}` +
          (s.lightUntil ? ` until ${ms(s.lightUntil)}` : '') +
          `; resident ${mib(s.memory.rss)} MiB (proportional ${mib(s.memory.pss)}); ` +
          `close pressed -> window gone ${ms(s.closeGone)}, -> process ended ${ms(s.pressedToEnded)}`,
      );
    }
    for (const [i, subject] of subjects.entries()) {
      if (!subject.ours) continue;
      const u = await measureUnlock(subject, vault);
      unlocks[i].push(u);
      console.log(
        `run ${r} ${subject.name}: password + Return -> first change ${ms(u?.answered)}, ` +
          `dashboard settled ${ms(u?.settled)} (${ITEMS} items); ` +
          `close pressed with the vault open -> process ended ${ms(u?.pressedToEnded)}`,
      );
    }
  }
} finally {
  rmSync(vault, { recursive: true, force: true });
  for (const subject of subjects) rmSync(subject.cache, { recursive: true, force: true });
  await screen.close();
}

// Medians with their ranges, and ratios of medians measured in this run:
// each program to the peer (start-up), and to the first program.
// Run 1 filled the shader cache: a cold start, shown on its own line.
const warm = (list) => (list.length > 1 ? list.slice(1) : list);
const span = (values) => {
  const known = warm(values).filter((v) => v !== null && v !== undefined);
  if (known.length === 0) return '—';
  return `${ms(median(known))} (${Math.round(Math.min(...known))}–${Math.round(Math.max(...known))})`;
};
const figures = [
  ['exec -> first frame', (s) => s.first, starts],
  ['exec -> start screen settled', (s) => s.settled, starts],
  ['frames unlike the final screen', (s) => s.unlike, starts],
  ['light frames', (s) => s.light, starts],
  ['close pressed -> window gone', (s) => s.closeGone, starts],
  ['close pressed -> process ended', (s) => s.pressedToEnded, starts],
  ['password + Return -> dashboard settled', (u) => u?.settled ?? null, unlocks],
  ['close pressed, vault open -> process ended', (u) => u?.pressedToEnded ?? null, unlocks],
];
const peer = subjects.findIndex((s) => !s.ours);
console.log(
  `\ncold start (run 1), exec -> start screen settled: ${subjects.map((s, i) => `${s.name} ${ms(starts[i][0].settled)}`).join('; ')}`,
);
console.log(`medians (min–max) over ${runs > 1 ? `runs 2 to ${runs}` : 'run 1'}:`);
for (const [label, pick, table] of figures) {
  const medians = subjects.map((_, i) => median(warm(table[i]).map(pick)));
  const parts = subjects.map((subject, i) => {
    if (table === unlocks && !subject.ours) return null;
    let text = `${subject.name} ${span(table[i].map(pick))}`;
    const ratio = (base) => (medians[base] > 0 && medians[i] !== null ? (medians[i] / medians[base]).toFixed(2) : null);
    if (peer >= 0 && i !== peer && table === starts && ratio(peer)) text += `, ${ratio(peer)}× the peer`;
    if (i > 0 && subjects[i].ours && ratio(0)) text += `, ${ratio(0)}× the first`;
    return text;
  });
  console.log(`${label}: ${parts.filter(Boolean).join('; ')}`);
}
const rss = subjects.map((s, i) => `${s.name} ${mib(median(warm(starts[i]).map((x) => x.memory.rss)))} MiB`);
console.log(`resident once settled: ${rss.join('; ')}`);
