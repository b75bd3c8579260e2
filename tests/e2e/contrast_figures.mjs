// Prints the lowest text contrast of every screen and dialog, in both
// themes, as the real window draws them. Figures, not a test.
//
//   VELLORAN_BUILD_DIR=build GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/contrast_figures.mjs [--all]
//
// Each text box's colour is its computed colour (with the opacity of its
// element and every ancestor); what lies behind it is read from a screenshot
// taken with every text made transparent, so glass, blur and gradients count
// as drawn. Per box the ratio is taken against each pixel behind it and the
// tenth percentile kept, so a thin border crossing a box does not decide it.
// A box passes at 4.5:1, or 3:1 when its text is large (24 px, or 18.66 px
// and bold). Only text on top counts (the element found at the box's centre
// is the text's own); fading elements and disabled controls are left out,
// as legibility rules exempt them;
// the charts draw their labels into a canvas and are not measured here.
// --all lists every failing box, not only the lowest one of each screen.
import { inflateSync } from 'node:zlib';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { screenshotDir } from './harness.mjs';
import { launchVault } from './vaultScreens.mjs';

const listAll = process.argv.includes('--all');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// 8-bit RGB or RGBA, not interlaced: what the driver's screenshots are.
function decodePng(buffer) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('ascii', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colourType, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colourType !== 2 && colourType !== 6)) {
        throw new Error(`unexpected PNG form: depth ${depth}, colour type ${colourType}, interlace ${interlace}`);
      }
      channels = colourType === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

const linear = (v) => {
  const s = v / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
const ratio = (x, y) => {
  const [hi, lo] = [luminance(x), luminance(y)].sort((a, b) => b - a);
  return (hi + 0.05) / (lo + 0.05);
};

// Runs in the page: every visible text box with its colour and size.
const COLLECT = `
  const parse = (text) => {
    const m = text.match(/rgba?\\(([^)]+)\\)/);
    if (!m) return null;
    const parts = m[1].split(/[ ,\\/]+/).filter(Boolean).map(Number);
    return { rgb: parts.slice(0, 3), alpha: parts.length > 3 ? parts[3] : 1 };
  };
  const opacityOf = (element) => {
    let o = 1;
    for (let e = element; e; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
    return o;
  };
  const label = (element, text) => {
    const tag = element.tagName.toLowerCase();
    return (tag + ' "' + text.trim().replace(/\\s+/g, ' ').slice(0, 48) + '"');
  };
  const boxes = [];
  // What a scrolling or clipping ancestor hides is not drawn.
  const visiblePart = (element, rect) => {
    let { left, top, right, bottom } = rect;
    for (let e = element; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const clip = e.getBoundingClientRect();
      left = Math.max(left, clip.left); top = Math.max(top, clip.top);
      right = Math.min(right, clip.right); bottom = Math.min(bottom, clip.bottom);
    }
    return { left, top, right, bottom, width: right - left, height: bottom - top };
  };
  const add = (element, fullRect, style, colour, text) => {
    const rect = visiblePart(element, fullRect);
    if (!colour || rect.width < 1 || rect.height < 1) return;
    if (rect.bottom <= 0 || rect.right <= 0 || rect.top >= innerHeight || rect.left >= innerWidth) return;
    if (element.closest(':disabled, [aria-disabled=true]')) return;
    // Only what is on top counts: text under a dialog's backdrop or under
    // the title bar is not there to be read.
    const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    if (!hit || !(element === hit || element.contains(hit) || hit.contains(element))) return;
    // A fading element is on its way in or out (a toast leaving, a step
    // changing), not there to be read.
    const opacity = opacityOf(element);
    if (opacity < 0.99) return;
    const alpha = colour.alpha * opacity;
    if (alpha === 0) return;
    const size = parseFloat(style.fontSize);
    const bold = Number(style.fontWeight) >= 700;
    boxes.push({
      what: label(element, text),
      rgb: colour.rgb, alpha,
      large: size >= 24 || (bold && size >= 18.66),
      x: rect.left, y: rect.top, w: rect.width, h: rect.height,
    });
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    const element = node.parentElement;
    if (!element || element.closest('script, style, title, option, [hidden]')) continue;
    const style = getComputedStyle(element);
    if (style.visibility !== 'visible' || style.display === 'none') continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) add(element, rect, style, parse(style.color), node.textContent);
  }
  for (const field of document.querySelectorAll('input, textarea')) {
    if (field.type === 'hidden' || field.type === 'file' || field.type === 'checkbox') continue;
    const rect = field.getBoundingClientRect();
    if (!rect.width) continue;
    const style = getComputedStyle(field);
    const padX = parseFloat(style.paddingLeft);
    const padY = parseFloat(style.paddingTop);
    const inner = { left: rect.left + padX, top: rect.top + padY,
      width: Math.min(rect.width - 2 * padX, 160), height: Math.min(rect.height - 2 * padY, 20) };
    inner.right = inner.left + inner.width; inner.bottom = inner.top + inner.height;
    if (field.value) add(field, inner, style, parse(style.color), field.type === 'password' ? '(password)' : field.value);
    else if (field.placeholder) add(field, inner, style, parse(getComputedStyle(field, '::placeholder').color), field.placeholder);
  }
  return boxes;`;

const HIDE_TEXT = `
  const sheet = document.createElement('style');
  sheet.id = 'contrast-hide-text';
  sheet.textContent = '*, *::placeholder { color: transparent !important; -webkit-text-fill-color: transparent !important;' +
    ' text-shadow: none !important; caret-color: transparent !important; transition: none !important; }';
  document.head.append(sheet);`;

async function measure(app, screen) {
  const boxes = await app.eval(COLLECT);
  await app.eval(HIDE_TEXT);
  // The screenshot must not catch a frame painted before the text went.
  await app.driver.executeAsyncScript(
    `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
  // Named per process, so that two runs side by side (before and after a
  // change) never read each other's pictures.
  const file = await app.screenshot(`contrast-${process.pid}-${screen.replace(/[^a-z0-9]+/gi, '-')}`);
  await app.eval(`document.getElementById('contrast-hide-text')?.remove()`);
  // A box counts only if it stood still while the screenshot was taken (a
  // toast timing out, a row arriving would be measured against the wrong
  // background).
  const key = (b) => `${b.what}@${Math.round(b.x)},${Math.round(b.y)}`;
  const after = new Set((await app.eval(COLLECT)).map(key));
  const steady = boxes.filter((b) => after.has(key(b)));
  const image = decodePng(readFileSync(file));
  const scale = image.width / (await app.eval('return innerWidth'));
  const results = [];
  for (const box of steady) {
    const values = [];
    const x0 = Math.max(0, Math.floor(box.x * scale));
    const y0 = Math.max(0, Math.floor(box.y * scale));
    const x1 = Math.min(image.width, Math.ceil((box.x + box.w) * scale));
    const y1 = Math.min(image.height, Math.ceil((box.y + box.h) * scale));
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const at = (y * image.width + x) * image.channels;
        const bg = [image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]];
        const fg = box.rgb.map((c, i) => box.alpha * c + (1 - box.alpha) * bg[i]);
        values.push(ratio(fg, bg));
      }
    }
    if (!values.length) continue;
    values.sort((a, b) => a - b);
    const value = values[Math.floor(values.length * 0.1)];
    results.push({ what: box.what, value, needed: box.large ? 3 : 4.5 });
  }
  return results;
}

// Animations advance only while the page renders, and an idle page does
// not; a near-invisible moving pixel keeps it rendering until the entrance
// animations are over.
const SETTLE = `
  const [ms, done] = arguments;
  const dot = document.createElement('div');
  dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none';
  document.documentElement.append(dot);
  const start = performance.now();
  let frames = 0;
  const tick = (now) => {
    dot.style.transform = 'translateX(' + (frames++ % 2) + 'px)';
    if (now - start < ms || frames < 4) requestAnimationFrame(tick);
    else { dot.remove(); done(frames); }
  };
  requestAnimationFrame(tick);`;

// Kept running for the whole walk, so that exit animations end and the
// next step of a screen mounts without waiting for a screenshot.
const KEEP_RENDERING = `
  if (!window.__keepRendering) {
    window.__keepRendering = true;
    const dot = document.createElement('div');
    dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none';
    document.documentElement.append(dot);
    let frames = 0;
    const tick = () => { dot.style.transform = 'translateX(' + (frames++ % 2) + 'px)'; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  }`;

const report = [];
async function record(app, theme, screen) {
  await app.eval(KEEP_RENDERING);
  await app.driver.executeAsyncScript(SETTLE, 1500);
  const results = await measure(app, `${theme}-${screen}`);
  // The margin a box has over what it needs; the lowest one decides.
  results.sort((a, b) => a.value / a.needed - b.value / b.needed);
  const worst = results[0];
  const failing = results.filter((r) => r.value < r.needed);
  report.push({ theme, screen, worst, failing, count: results.length });
  const line = worst
    ? `${theme.padEnd(5)} ${screen.padEnd(30)} lowest ${worst.value.toFixed(2)}:1 (needs ${worst.needed}) ${worst.what}; ` +
      `${failing.length} of ${results.length} boxes below`
    : `${theme.padEnd(5)} ${screen.padEnd(30)} no text`;
  console.log(line);
  if (listAll) for (const r of failing) console.log(`      ${r.value.toFixed(2)}:1 (needs ${r.needed}) ${r.what}`);
}

async function walkTheme(theme) {
  const app = await launchVault();
  try {
    await app.eval(
      `localStorage.setItem('vault-theme', JSON.stringify({ state: { isDark: ${theme === 'dark'} }, version: 0 }));
`,
    );
    await app.reload();
    await app.waitForText('body', 'Get Started', { timeout: 20_000 });
    await app.eval(KEEP_RENDERING);
    await record(app, theme, 'first-run welcome');
    await app.clickButton('Get Started');
    await app.waitFor('input[placeholder="Enter your master password"]', { timeout: 60_000 });
    await app.type('input[placeholder="Enter your master password"]', 'short');
    await record(app, theme, 'first-run password (weak)');
    await app.type('input[placeholder="Enter your master password"]', 'correct horse battery 1');
    await app.type('input[placeholder="Confirm your master password"]', 'correct horse battery 1');
    await record(app, theme, 'first-run password (strong)');
    await app.clickButton('Continue');
    await app.waitForText('body', 'Create Vault', { timeout: 60_000 });
    await record(app, theme, 'first-run confirm');
    await app.clickButton('Create Vault');
    await app.waitForDashboard(60_000);
    await app.closeToasts();
    await record(app, theme, 'dashboard (empty)');

    await app.addNote('Shopping list', 'Eggs\nMilk');
    await app.addPassword('Mail account', 'ann@example.com', 'hunter22');
    const file = path.join(app.dirs.root, 'scan.pdf');
    writeFileSync(file, Buffer.alloc(3000, 7));
    await app.addDocument('Passport scan', file);
    await record(app, theme, 'dashboard with toasts');
    await app.closeToasts();
    await record(app, theme, 'dashboard (3 items)');

    await app.openAddDialog();
    await record(app, theme, 'add item: note');
    await app.selectTab('Password');
    await record(app, theme, 'add item: password');
    await app.selectTab('Document');
    await record(app, theme, 'add item: document');
    await app.closeDialog();

    for (const [title, name] of [
      ['Shopping list', 'note'],
      ['Mail account', 'password'],
      ['Passport scan', 'document'],
    ]) {
      await app.openItem(title);
      await app.waitForText('[role=dialog]', 'Created');
      await sleep(600);
      await record(app, theme, `detail: ${name}`);
      await app.closeDialog();
    }

    await app.eval(`document.querySelector('[data-testid=item-row] button[aria-label=Delete]').click()`);
    await app.waitFor('[role=dialog]');
    await record(app, theme, 'delete confirmation');
    await app.clickButton('Cancel');
    await app.waitForGone('[role=dialog]');

    await app.clickButton('Backup & Restore');
    await app.waitFor('[role=dialog]');
    await record(app, theme, 'backup dialog');
    await app.closeDialog();

    await app.clickButton('Settings');
    await app.waitFor('[role=tablist]');
    for (const tab of ['General', 'Security', 'Backup', 'About']) {
      await app.selectTab(tab);
      await record(app, theme, `settings: ${tab}`);
    }
    await app.selectTab('General');
    await app.clickButton('15 minutes');
    await record(app, theme, 'settings: delay menu');
    await app.clickButton('15 minutes');

    await app.clickButton('Back');
    await app.waitForDashboard();
    await app.reload();
    await app.waitFor('input[aria-label="Master password"]', { timeout: 20_000 });
    await app.eval(KEEP_RENDERING);
    await app.closeToasts();
    await record(app, theme, 'unlock');
    await app.type('input[aria-label="Master password"]', 'wrong password');
    await app.eval(`document.querySelector('button[type=submit]').click()`);
    await sleep(1500);
    await record(app, theme, 'unlock after a wrong password');
  } finally {
    await app.quit();
  }
}

for (const theme of ['dark', 'light']) await walkTheme(theme);

const lowest = (theme) =>
  report.filter((r) => r.theme === theme && r.worst).sort((a, b) => a.worst.value / a.worst.needed - b.worst.value / b.worst.needed)[0];
for (const theme of ['dark', 'light']) {
  const r = lowest(theme);
  const failing = report.filter((x) => x.theme === theme).reduce((n, x) => n + x.failing.length, 0);
  console.log(
    `${theme}: lowest ${r.worst.value.toFixed(2)}:1 (needs ${r.worst.needed}) on "${r.screen}", ${r.worst.what}; ` +
      `${failing} text boxes below their threshold in all`,
  );
}
console.log(`screenshots behind the text: ${screenshotDir}/contrast-${process.pid}-*.png`);
