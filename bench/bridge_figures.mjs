// How long the page waits for bridge answers: a run of calls answered in the
// message's own reply (check_vault_exists, answered at once) and a run of
// task commands, most answered after their message's handler has returned
// (get_vault_stats, from a worker thread), each run both one call after
// another and all at once. Under an X server:
//     xvfb-run -a -s "-screen 0 1600x1000x24" node bench/bridge_figures.mjs [calls] [build-dir ...]
// Each build's program is driven in turn; the figures are milliseconds.
import path from 'node:path';
import { launch } from '../tests/e2e/harness.mjs';

const calls = Number(process.argv[2] ?? 2000);
const builds = process.argv.length > 3 ? process.argv.slice(3) : ['build'];

const RUN = `
  const [cmd, count, together, done] = arguments;
  const ipc = window.__VELLORAN_IPC__;
  const ask = () => ipc.invoke(cmd).then(() => 'value', (e) => 'error');
  const start = performance.now();
  (async () => {
    if (together) await Promise.all(Array.from({ length: count }, ask));
    else for (let i = 0; i < count; i++) await ask();
    done(performance.now() - start);
  })();`;

for (const build of builds) {
  const app = await launch({ program: path.resolve(build, 'src/shell/velloran-vault-automation') });
  try {
    const figures = {};
    for (const cmd of ['check_vault_exists', 'get_vault_stats']) {
      for (const together of [false, true]) {
        figures[`${cmd} ${together ? 'at once' : 'in turn'}`] = Math.round(
          await app.driver.executeAsyncScript(RUN, cmd, calls, together),
        );
      }
    }
    console.log(`${build}: ${calls} calls`, JSON.stringify(figures));
  } finally {
    await app.quit();
  }
}
