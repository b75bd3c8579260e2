// The page's own emoji are drawn from the font it ships, on a machine with
// no emoji font of its own (as the test machine is): the warning sign before
// the self-destruct note is one emoji-wide triangle, not a missing glyph's
// bar.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { decodePng } from './contrast.mjs';
import { launchVault } from './vaultScreens.mjs';

let app;
after(async () => {
  await app?.quit();
});

test('the warning sign of the security tab is drawn by the bundled emoji font, as a triangle and no bar', async () => {
  app = await launchVault();
  await app.createVaultInWizard();
  await app.waitForDashboard();
  await app.clickButton('Settings');
  await app.selectTab('Security');
  await app.waitForText('body', 'This action cannot be undone');
  // The tab's panel eases in; the sign is measured where it comes to rest.
  await app.waitForSteady('body');
  await app.screenshot('emoji-security-tab');
  await app.driver.wait(
    () =>
      app.eval(
        `return [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Noto Color Emoji' && f.status === 'loaded')`,
      ),
    60_000,
    'no emoji face was loaded',
  );
  const glyph = await app.eval(`
    const p = [...document.querySelectorAll('p')].find((e) => e.textContent.includes('This action cannot be undone'));
    p.scrollIntoView({ block: 'center', behavior: 'instant' });
    // The sign and its selector: the first two characters, whatever nodes hold them.
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    const at = (index) => {
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (index <= node.data.length) return [node, index];
        index -= node.data.length;
      }
    };
    const range = document.createRange();
    range.setStart(...at(0));
    walker.currentNode = p;
    range.setEnd(...at(2));
    const r = range.getBoundingClientRect();
    return { text: p.textContent, both: { x: r.left, y: r.top, w: r.width, h: r.height }, size: parseFloat(getComputedStyle(p).fontSize) };`);
  assert.equal(glyph.text, '\u26a0\ufe0f This action cannot be undone');
  // An emoji is about as wide as the text is high; a missing glyph's bar is
  // a third of that.
  assert.ok(glyph.both.w >= glyph.size, `the sign is ${glyph.both.w} px wide in ${glyph.size} px text`);

  // Inked columns per row: a triangle widens downwards, a bar does not.
  await app.screenshot('emoji-warning-sign');
  const image = decodePng(await app.shot());
  const scale = image.width / (await app.eval('return innerWidth'));
  const { x, y, w, h } = glyph.both;
  const pixel = (px, py) => {
    const at = (py * image.width + px) * image.channels;
    return [image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]];
  };
  const [bx, by] = [Math.floor(x * scale) - 2, Math.floor(y * scale)];
  const paper = pixel(bx, by);
  const inked = (p) => p.some((c, i) => Math.abs(c - paper[i]) > 60);
  const widths = [];
  for (let py = Math.floor(y * scale); py < Math.ceil((y + h) * scale); py++) {
    const cols = [];
    for (let px = Math.floor(x * scale); px < Math.ceil((x + w) * scale); px++) if (inked(pixel(px, py))) cols.push(px);
    if (cols.length) widths.push(cols.at(-1) - cols[0] + 1);
  }
  assert.ok(widths.length >= 6, `the sign is barely drawn: ${widths}`);
  const third = Math.floor(widths.length / 3);
  const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
  const topWidth = mean(widths.slice(0, third));
  const bottomWidth = mean(widths.slice(-third));
  assert.ok(topWidth < bottomWidth * 0.6, `ink widths by row ${widths}: no triangle`);
});
