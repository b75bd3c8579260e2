// How much of what lies beneath a surface drawn as glass shows through it,
// in the window's own pixels: the window is shot as it is, then again with
// every text and icon outside the surface made transparent, and the two are
// compared pixel by pixel inside the surface's box. Text read through clear
// glass changes its pixels by a ratio of 1.5:1 or more; behind frosted glass
// its blur changes them by a few per cent.
//
//   await throughGlass(app, css)   { worst, pixels } for the last element of
//                                  `css`: the largest ratio of one pixel's
//                                  two luminances, and how many pixels
//                                  changed by WORRYING or more

import { decodePng, ratio } from './contrast.mjs';

// A change a reader can pick out as the stroke of a letter.
export const WORRYING = 1.15;

// A blinking caret would change between the two shots.
const STILL = `
  const sheet = document.createElement('style');
  sheet.id = 'glass-probe-still';
  sheet.textContent = '* { caret-color: transparent !important; }';
  document.head.append(sheet);`;
const HIDE_BENEATH = `
  const surface = [...document.querySelectorAll(arguments[0])].at(-1);
  if (!surface) return null;
  surface.setAttribute('data-glass-probe', '');
  const sheet = document.createElement('style');
  sheet.id = 'glass-probe';
  sheet.textContent =
    ':not([data-glass-probe], [data-glass-probe] *) { color: transparent !important; ' +
    'text-shadow: none !important; transition: none !important; }' +
    ':not([data-glass-probe], [data-glass-probe] *)::placeholder { color: transparent !important; }' +
    'img:not([data-glass-probe] *) { opacity: 0 !important; }';
  document.head.append(sheet);
  const r = surface.getBoundingClientRect();
  return { x: r.left, y: r.top, w: r.width, h: r.height, scale: devicePixelRatio };`;
const SHOW_BENEATH = `
  document.getElementById('glass-probe')?.remove();
  document.getElementById('glass-probe-still')?.remove();
  document.querySelector('[data-glass-probe]')?.removeAttribute('data-glass-probe');`;
const BOX = `
  const r = [...document.querySelectorAll(arguments[0])].at(-1)?.getBoundingClientRect();
  return r ? { x: r.left, y: r.top, w: r.width, h: r.height, scale: devicePixelRatio } : null;`;

const frames = (app) =>
  app.driver.executeAsyncScript(
    `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );

const rgb = (image, x, y) => {
  const i = (y * image.width + x) * image.channels;
  return [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
};

export async function throughGlass(app, css) {
  const box = await app.eval(BOX, css);
  if (!box) throw new Error(`no element ${css}`);
  let asIs;
  let hidden;
  try {
    await app.eval(STILL);
    await frames(app);
    asIs = decodePng(await app.shot());
    await app.eval(HIDE_BENEATH, css);
    await frames(app);
    hidden = decodePng(await app.shot());
  } finally {
    await app.eval(SHOW_BENEATH);
  }
  // Inside the edges, where a border or a rounded corner is not glass.
  const inset = 4;
  const left = Math.max(0, Math.round((box.x + inset) * box.scale));
  const top = Math.max(0, Math.round((box.y + inset) * box.scale));
  const right = Math.min(asIs.width, Math.round((box.x + box.w - inset) * box.scale));
  const bottom = Math.min(asIs.height, Math.round((box.y + box.h - inset) * box.scale));
  let worst = 1;
  let pixels = 0;
  for (let y = top; y < bottom; y++) {
    for (let x = left; x < right; x++) {
      const r = ratio(rgb(asIs, x, y), rgb(hidden, x, y));
      if (r > worst) worst = r;
      if (r >= WORRYING) pixels++;
    }
  }
  return { worst, pixels };
}
