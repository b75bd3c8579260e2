// Text contrast as the real window draws it, for the figures script and the
// real-window tests.
//
// Each text box's colour is its computed colour (with the opacity of its
// element and every ancestor); what lies behind it is read from a screenshot
// taken with every text made transparent, so glass, blur and gradients count
// as drawn. Per box the ratio is taken against each pixel behind it and the
// tenth percentile kept, so a thin border crossing a box does not decide it.
// A box passes at 4.5:1, or 3:1 when its text is large (24 px, or 18.66 px
// and bold). Only text on top counts (the element found at the box's centre
// is the text's own); fading elements and disabled controls are left out,
// as legibility rules exempt them; the charts draw their labels into a
// canvas and are not measured here.
import { inflateSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { waitForRest } from './at_rest.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// 8-bit RGB or RGBA, not interlaced: what the driver's screenshots are.
export function decodePng(buffer) {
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
export const ratio = (x, y) => {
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
      inDialog: !!element.closest('[role=dialog]'),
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

const boxKey = (b) => `${b.what}@${Math.round(b.x)},${Math.round(b.y)}`;

// Under load a dialog's entrance can outlast the wait for rest; the boxes
// are taken once two readings a moment apart agree. Boxes that never agree
// fail the measurement: what keeps moving cannot be measured.
async function steadyBoxes(app) {
  let boxes = await app.eval(COLLECT);
  const deadline = Date.now() + 60_000;
  for (;;) {
    await sleep(250);
    const again = await app.eval(COLLECT);
    const keys = new Set(boxes.map(boxKey));
    const moved = again.filter((b) => !keys.has(boxKey(b)));
    if (again.length === boxes.length && moved.length === 0) return again;
    if (Date.now() > deadline) {
      throw new Error(`text boxes kept moving for 60 s: ${moved.map((b) => b.what).join(', ') || 'their number'}`);
    }
    boxes = again;
  }
}

// The boxes as they stood while the text was hidden for the screenshot, and
// the screenshot's file; a box that moved meanwhile (a toast timing out, a
// row arriving) would be measured against the wrong background, so the
// shot is taken again, and boxes that move through three shots fail.
async function boxesAndBackground(app, name) {
  let moved = [];
  for (let attempt = 1; attempt <= 3; attempt++) {
    const boxes = await steadyBoxes(app);
    await app.eval(HIDE_TEXT);
    // The screenshot must not catch a frame painted before the text went.
    await app.driver.executeAsyncScript(
      `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    );
    const file = await app.screenshot(name.replace(/[^a-z0-9]+/gi, '-'));
    // The text comes back at once: a colour transition from transparent would
    // make the boxes read afterwards look like other boxes.
    await app.eval(`const sheet = document.getElementById('contrast-hide-text');
      sheet.textContent = '*, *::placeholder { transition: none !important; }';`);
    const after = new Set((await app.eval(COLLECT)).map(boxKey));
    await app.eval(`document.getElementById('contrast-hide-text')?.remove()`);
    moved = boxes.filter((b) => !after.has(boxKey(b)));
    if (moved.length === 0) return { boxes, file };
  }
  throw new Error(`text boxes moved while the background was taken: ${moved.map((b) => b.what).join(', ')}`);
}

async function measure(app, name) {
  const { boxes: steady, file } = await boxesAndBackground(app, name);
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
    results.push({ what: box.what, inDialog: box.inDialog, value, needed: box.large ? 3 : 4.5 });
  }
  return results;
}

// Every text box on screen once the page is at rest, each with its ratio,
// the ratio it needs and whether it lies in a dialog, the one with the
// least margin first. `name` names the screenshot of what lies behind the
// text.
export async function measureContrast(app, name) {
  await waitForRest(app);
  const results = await measure(app, name);
  return results.sort((a, b) => a.value / a.needed - b.value / b.needed);
}

export const belowNeed = (results) => results.filter((r) => r.value < r.needed);
export const describeBox = (r) => `${r.value.toFixed(2)}:1 (needs ${r.needed}) ${r.what}`;
