// The document form's file chooser in the real window: Tab reaches it from
// the title, it draws the same focus ring as the other controls, and Enter
// and Space open it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from './harness.mjs';
import { decodePng, ratio } from './contrast.mjs';
import { launchVault } from './vaultScreens.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let app;
before(async () => {
  app = await launchVault();
  await app.createVaultInWizard();
  await app.closeToasts();
  await app.openAddDialog();
  await app.selectTab('Document');
});
after(async () => {
  await app?.quit();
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

// Whatever the focused control adds for its focus, taken away at once.
const HIDE_RING = `
  const sheet = document.createElement('style');
  sheet.id = 'hide-focus-ring';
  sheet.textContent = ':focus { outline-color: transparent !important; box-shadow: none !important; transition: none !important; }';
  document.head.append(sheet);`;

const frames = () =>
  app.driver.executeAsyncScript(
    `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
const shot = async () => decodePng(Buffer.from(await app.driver.takeScreenshot(), 'base64'));
const tab = () => app.driver.actions().sendKeys(Key.TAB).perform();

// The pixels within 6 px of the focused box that its focus changes by 3:1
// or more, and how many a ring of 1.5 px all round would have (the way the
// focus-ring walk of every screen counts them).
async function ringPixels() {
  await frames();
  const box = await app.eval(RING);
  const focused = await shot();
  await app.eval(HIDE_RING);
  await frames();
  const plain = await shot();
  await app.eval(`document.getElementById('hide-focus-ring').remove()`);
  const scale = focused.width / (await app.eval('return innerWidth'));
  const margin = 6 * scale;
  const x0 = Math.max(0, Math.floor(box.x * scale - margin));
  const y0 = Math.max(0, Math.floor(box.y * scale - margin));
  const x1 = Math.min(focused.width, Math.ceil((box.x + box.w) * scale + margin));
  const y1 = Math.min(focused.height, Math.ceil((box.y + box.h) * scale + margin));
  let count = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const at = (y * focused.width + x) * focused.channels;
      const a = [focused.pixels[at], focused.pixels[at + 1], focused.pixels[at + 2]];
      const b = [plain.pixels[at], plain.pixels[at + 1], plain.pixels[at + 2]];
      if (ratio(a, b) >= 3) count++;
    }
  }
  return { count, needed: Math.round(1.5 * 2 * (box.w + box.h) * scale) };
}

async function focusChooserFromTitle() {
  await app.click(TITLE);
  await tab();
  await app.driver.wait(async () => (await app.eval(RING)).chooser, 5_000, 'Tab from the title missed the chooser');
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
  let { count, needed } = await ringPixels();
  for (let retry = 0; retry < 3 && count < needed; retry++) {
    await sleep(400);
    ({ count, needed } = await ringPixels());
  }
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
    // One listener for every test: the count starts again at 0 each time.
    await app.eval(
      `window.__chooserOpened = 0;
       if (!window.__chooserWatched) {
         window.__chooserWatched = true;
         document.getElementById('file-upload').addEventListener('click', () => window.__chooserOpened++);
       }`,
    );
    await focusChooserFromTitle();
    await app.driver.actions().sendKeys(key).perform();
    await app.driver.wait(
      async () => (await app.eval('return window.__chooserOpened')) > 0,
      5_000,
      `${name} opened nothing`,
    );
    // A key's default action would be a second opening; it must not come.
    await frames();
    assert.equal(await app.eval('return window.__chooserOpened'), 1);
    await app.click(CHOOSER);
    await app.driver.wait(
      async () => (await app.eval('return window.__chooserOpened')) === 2,
      5_000,
      'the click opened nothing',
    );
    // Nothing was chosen: the chooser still offers to choose.
    assert.match(await app.eval(`return document.querySelector('${CHOOSER}').textContent`), /^Click to select a file/);
  });
}
