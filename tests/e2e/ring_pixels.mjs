// Counts the focus ring a control draws, in the window's own pixels: the
// pixels within 6 px of the focused box that its focus changes by 3:1 or
// more, against how many a ring of 1.5 px all round would have. Rounded
// corners keep their share of the ring inside the box's corners, so the box
// itself is searched too.
//
//   await ringPixels(app, box)     { count, needed } for the focused control,
//                                  whose box (x, y, w, h in page pixels) the
//                                  caller has read

import { decodePng, ratio } from './contrast.mjs';

// Whatever the focused control adds for its focus, taken away at once.
const HIDE_RING = `
  const sheet = document.createElement('style');
  sheet.id = 'hide-focus-ring';
  sheet.textContent = ':focus { outline-color: transparent !important; box-shadow: none !important; transition: none !important; }';
  document.head.append(sheet);`;

const frames = (app) =>
  app.driver.executeAsyncScript(
    `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
const shot = async (app) => decodePng(await app.shot());

export async function ringPixels(app, box) {
  const focused = await shot(app);
  await app.eval(HIDE_RING);
  await frames(app);
  const plain = await shot(app);
  await app.eval(`document.getElementById('hide-focus-ring').remove()`);
  const innerSize = await app.eval('return { w: innerWidth, h: innerHeight }');
  const scale = focused.width / innerSize.w;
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
  // Only the part of the box at least a ring's width inside the window can
  // show its ring: the window's edge cuts the rest, as it would any ring.
  const edge = 4;
  const w = Math.min(box.x + box.w, innerSize.w - edge) - Math.max(box.x, edge);
  const h = Math.min(box.y + box.h, innerSize.h - edge) - Math.max(box.y, edge);
  return { count, needed: Math.round(1.5 * 2 * (Math.max(w, 0) + Math.max(h, 0)) * scale) };
}
