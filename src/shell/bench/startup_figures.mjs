// Prints start-up figures of the real window, three runs: the time from
// asking the driver to start the program to the page's first contentful
// paint, and the memory of the program and its web view processes (UI, web,
// network) once the page has settled. Run under an X server:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node src/shell/bench/startup_figures.mjs
//
// VELLORAN_BUILD_DIR selects the build (default "build").
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { launch } from '../../../tests/e2e/harness.mjs';

const RUNS = 3;

function children(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function memoryOf(pid) {
  const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
  const pss = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
  return { pid, name, rssKiB: rss, pssKiB: pss };
}

const mib = (kib) => (kib / 1024).toFixed(1);

for (let run = 1; run <= RUNS; run += 1) {
  const app = await launch();
  try {
    const paint = await app.driver.wait(
      () =>
        app.eval(`
          const entry = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')
            ?? performance.getEntriesByType('paint')[0];
          return entry ? performance.timeOrigin + entry.startTime : null;`),
      10_000,
    );
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const [program] = children(app.driverPid);
    const processes = [program, ...children(program)].map(memoryOf);
    const rss = processes.reduce((sum, p) => sum + p.rssKiB, 0);
    const pss = processes.reduce((sum, p) => sum + p.pssKiB, 0);
    console.log(
      `run ${run}: first contentful paint ${Math.round(paint - app.sessionRequestedAt)} ms after start; ` +
        `resident ${mib(rss)} MiB (proportional ${mib(pss)} MiB) in ` +
        processes.map((p) => `${p.name} ${mib(p.rssKiB)}`).join(', '),
    );
  } finally {
    await app.quit();
  }
}
