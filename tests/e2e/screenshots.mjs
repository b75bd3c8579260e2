// The window's pixels through WebKit's driver. Its screenshot waits for the
// page's next drawing, which an idle page never makes when it is drawn
// without compositing: a pixel that changes by less than one step of colour
// in every frame until the shot is taken makes one at any load. Nothing
// else keeps a pixel moving.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const screenshotDir = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  'artifacts',
  'screenshots',
);

const SHOT_STARTS = `
  const dot = document.createElement('div');
  dot.id = 'shot-keeps-drawing';
  dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;background:#000;pointer-events:none';
  document.documentElement.append(dot);
  let frames = 0;
  const tick = () => {
    if (!dot.isConnected) return;
    dot.style.opacity = frames++ % 2 ? '0' : '0.001';
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;
const SHOT_ENDS = `document.getElementById('shot-keeps-drawing')?.remove();`;

// The window's pixels now, as PNG bytes.
export async function shot(driver) {
  await driver.executeScript(SHOT_STARTS);
  try {
    return Buffer.from(await driver.takeScreenshot(), 'base64');
  } finally {
    await driver.executeScript(SHOT_ENDS);
  }
}

// Saves artifacts/screenshots/<name>.png and returns its path.
export async function screenshot(driver, name) {
  await mkdir(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, `${name}.png`);
  await writeFile(file, await shot(driver));
  return file;
}
