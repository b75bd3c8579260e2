// The document form's file chooser in the real window: Tab reaches it from
// the title, it draws the same focus ring as the other controls, and Enter
// and Space open it.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from './harness.mjs';
import { launchVault } from './vaultScreens.mjs';
import { waitForRest } from './at_rest.mjs';
import { ringPixels } from './ring_pixels.mjs';

// How long a step is given on a machine that every core of is busy.
const LIMIT = 30_000;

// Each test on a window and vault of its own, at the open document form.
let app;
beforeEach(async () => {
  app = await launchVault();
  await app.openFilledVault([]);
  await app.closeToasts();
  await app.openAddDialog();
  await app.selectTab('Document');
});
afterEach(async () => {
  await app?.quit();
  app = undefined;
});

const CHOOSER = 'label[for="file-upload"]';
const TITLE = 'input[placeholder="Enter document title"]';

// What the focused control draws for its focus, as the engine resolved it.
const RING = `
  const e = document.activeElement;
  const s = getComputedStyle(e);
  const r = e.getBoundingClientRect();
  return {
    chooser: e.matches(${JSON.stringify(CHOOSER)}),
    outline: [s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset].join(' '),
    x: r.left, y: r.top, w: r.width, h: r.height,
  };`;

const frames = () =>
  app.driver.executeAsyncScript(
    `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
const tab = () => app.driver.actions().sendKeys(Key.TAB).perform();

async function focusChooserFromTitle() {
  await app.click(TITLE);
  await tab();
  await app.driver.wait(async () => (await app.eval(RING)).chooser, LIMIT, 'Tab from the title missed the chooser');
}

test('Tab goes from the title to the file chooser and on to the notes', async () => {
  await focusChooserFromTitle();
  await tab();
  assert.equal(
    await app.eval('return document.activeElement.getAttribute("placeholder")'),
    'Additional notes about this document...',
  );
});

test('the file chooser draws the focus ring of the other controls', async () => {
  await focusChooserFromTitle();
  const chooser = await app.eval(RING);
  // The title field, reached by Shift+Tab from the chooser: a keyboard focus too.
  await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
  const title = await app.eval(RING);
  assert.equal(title.chooser, false);
  assert.equal(chooser.outline, title.outline);
  assert.match(chooser.outline, /^solid 2px /);

  await tab();
  // A control still easing its own colours in on a loaded machine shows its
  // ring once they settle; a missing one never does.
  const measure = async () => {
    await waitForRest(app);
    return ringPixels(app, await app.eval(RING));
  };
  let { count, needed } = await measure();
  for (let retry = 0; retry < 3 && count < needed; retry++) ({ count, needed } = await measure());
  assert.ok(count >= needed, `the chooser's ring has ${count} of ${needed} pixels at 3:1`);
});

// A session driven by WebDriver keeps the file dialog to itself (the driver
// hands files to inputs directly), for a pointer's click on the chooser as
// for a key: what can be seen is the press reaching the hidden input, once,
// as the click does.
for (const [name, key] of [
  ['Enter', Key.ENTER],
  ['Space', Key.SPACE],
]) {
  test(`${name} on the focused chooser opens the file input, as a click does`, async () => {
    await app.eval(
      `window.__chooserOpened = 0;
       document.getElementById('file-upload').addEventListener('click', () => window.__chooserOpened++);`,
    );
    await focusChooserFromTitle();
    await app.driver.actions().sendKeys(key).perform();
    await app.driver.wait(
      async () => (await app.eval('return window.__chooserOpened')) > 0,
      LIMIT,
      `${name} opened nothing`,
    );
    // A key's default action would be a second opening; it must not come.
    await frames();
    assert.equal(await app.eval('return window.__chooserOpened'), 1);
    await app.click(CHOOSER);
    await app.driver.wait(
      async () => (await app.eval('return window.__chooserOpened')) === 2,
      LIMIT,
      'the click opened nothing',
    );
    // Nothing was chosen: the chooser still offers to choose.
    assert.match(await app.eval(`return document.querySelector('${CHOOSER}').textContent`), /^Click to select a file/);
  });
}
