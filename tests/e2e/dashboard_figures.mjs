// Prints how long the dashboard takes with 1,000 items in the real window:
// unlock to all rows shown, a keystroke in the search box to the narrowed
// list, and clearing it back to the full list. Figures, not a test.
//
//   VELLORAN_BUILD_DIR=build GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/dashboard_figures.mjs [runs]
//
// Each run reloads the page onto the unlock screen of the same vault. The
// clock runs inside the page, from the submit or keydown to the frame painted
// after the list holds the expected rows, so the driver's own delays stay out
// of the figures. The busy gaps (frames more than 100 ms apart) show where
// the page could not answer the user.
import { launchVault } from './vaultScreens.mjs';

const runs = Number(process.argv[2] ?? 3);
const ITEMS = 1000;
const NARROWED = 271; // "Note 0000".."Note 0999" holding a "5"

// Starts the clock at the next `startEvent` on `target` and stops it at the
// second frame after the list holds `count` rows (the first frame with them
// has then been painted).
const watch = (startEvent, count) => `
  const target = arguments[0] ?? document;
  window.__perf = { done: null, busy: [] };
  const perf = window.__perf;
  target.addEventListener(${JSON.stringify(startEvent)}, () => {
    perf.start = performance.now();
    let last = perf.start;
    const frame = (now) => {
      if (now - last > 100) perf.busy.push(Math.round(now - last));
      last = now;
      if (perf.done === null) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const rows = () => document.querySelectorAll('[data-testid=item-row]').length;
    const observer = new MutationObserver(() => {
      if (rows() !== ${count}) return;
      observer.disconnect();
      perf.rowsAt = performance.now() - perf.start;
      requestAnimationFrame(() => requestAnimationFrame(() => { perf.done = performance.now() - perf.start; }));
    });
    observer.observe(document.body, { childList: true, subtree: true });
  }, { capture: true, once: true });`;

const result = async (app) => {
  await app.driver.wait(async () => (await app.eval('return window.__perf.done')) !== null, 60_000);
  return app.eval('return window.__perf');
};
const describe = (perf) =>
  `${perf.done.toFixed(0)} ms (rows in the page at ${perf.rowsAt.toFixed(0)} ms; busy gaps ${perf.busy.join(', ') || 'none'})`;

const app = await launchVault();
try {
  await app.createVaultInWizard();
  await app.driver.manage().setTimeouts({ script: 600_000 });
  const made = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (async () => {
      for (let i = 0; i < ${ITEMS}; i++) {
        await window.__VELLORAN_IPC__.invoke('create_note', {
          title: 'Note ' + String(i).padStart(4, '0'), content: 'body ' + i, isMarkdown: false });
      }
      return ${ITEMS};
    })().then(done, (e) => done(String(e)));`);
  if (made !== ITEMS) throw new Error(`creating the notes failed: ${made}`);

  const figures = [];
  for (let run = 0; run < runs; run++) {
    await app.eval(`setTimeout(() => location.reload(), 0)`);
    // A driver command still on the old page fails with the reload.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await app.waitFor('input[aria-label="Master password"]', { timeout: 20_000 });
    await app.closeToasts();
    await app.eval(watch('submit', ITEMS));
    await app.unlock();
    const open = await result(app);
    // Let the entrance animations finish before typing.
    await new Promise((resolve) => setTimeout(resolve, 2000));

    const box = await app.find('input[placeholder="Search items..."]');
    await app.eval(watch('keydown', NARROWED), box);
    await box.sendKeys('5');
    const search = await result(app);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await app.eval(watch('keydown', ITEMS), box);
    await box.sendKeys('\uE003');
    const clear = await result(app);
    figures.push([open.done, search.done, clear.done]);
    console.log(`run ${run + 1}:`);
    console.log(`  unlock -> ${ITEMS} rows: ${describe(open)}`);
    console.log(`  keystroke -> ${NARROWED} rows: ${describe(search)}`);
    console.log(`  clear -> ${ITEMS} rows: ${describe(clear)}`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const column = (i) => median(figures.map((f) => f[i])).toFixed(0);
  console.log(`median of ${runs}: unlock ${column(0)} ms; keystroke ${column(1)} ms; clear ${column(2)} ms`);
} finally {
  await app.quit();
}
