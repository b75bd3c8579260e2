// The document form's chooser says in full what it takes at every window
// size from the smallest: its prompt wraps instead of being cut.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchVault } from './vaultScreens.mjs';
import { xKeys } from './x_keys.mjs';

const execFileAsync = promisify(execFile);
const PROMPT = 'Click to select a file (PDF, Word, Excel, PowerPoint, Images, Videos, Audio, Archives)';

let app;
before(async () => {
  app = await launchVault();
  await app.openFilledVault([]);
  await app.closeToasts();
  await app.openAddDialog();
  await app.selectTab('Document');
});
after(async () => {
  await app?.quit();
});

for (const [width, height] of [
  [800, 600],
  [1024, 700],
  [1200, 800],
  [1600, 1000],
]) {
  test(`at ${width}×${height} the chooser's prompt is whole`, async () => {
    const { id } = await xKeys();
    await execFileAsync('xdotool', ['windowsize', '--sync', id, String(width), String(height)]);
    await app.driver.wait(
      async () => (await app.eval(`return innerWidth + 'x' + innerHeight`)) === `${width}x${height}`,
      30_000,
      `the window never took ${width}×${height}`,
    );
    await app.waitForSteady('[role=dialog]');
    const label = await app.eval(`
      const span = [...document.querySelectorAll('label[for="file-upload"] span')].at(-1);
      const box = span.getBoundingClientRect();
      const chooser = span.closest('label').getBoundingClientRect();
      return { text: span.textContent.trim(), cut: span.scrollWidth > span.clientWidth + 1,
               inside: box.left >= chooser.left && box.right <= chooser.right };`);
    assert.deepEqual(label, { text: PROMPT, cut: false, inside: true });
  });
}
