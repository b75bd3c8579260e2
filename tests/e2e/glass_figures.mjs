// Shoots every surface drawn as glass (glass_surfaces.mjs) in both themes,
// drawn with and without compositing, and prints how much of what lies
// beneath each shows through it (through_glass.mjs). Figures, not a test.
//
//   scripts/e2e.sh build tests/e2e/glass_figures.mjs
//
// The shots land in artifacts/screenshots/glass-<surface>-<theme>-<mode>.png
// (VELLORAN_GLASS_SHOTS names another folder).
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { openGlassWindow, glassSurfaces } from './glass_surfaces.mjs';
import { WORRYING, throughGlass } from './through_glass.mjs';

const into = process.env.VELLORAN_GLASS_SHOTS;
const modes = [
  { mode: 'flat', env: {} },
  // WebKit composites again when the variable says 0.
  { mode: 'composited', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '0' } },
];

for (const { mode, env } of modes) {
  for (const theme of ['light', 'dark']) {
    const app = await openGlassWindow(theme, env);
    try {
      const compositing = await app.eval(`return matchMedia('(-webkit-transform-3d)').matches`);
      console.log(`== ${theme}, ${mode} (the page ${compositing ? 'composites' : 'does not composite'})`);
      for (const surface of glassSurfaces) {
        await surface.show(app);
        const name = `glass-${surface.name}-${theme}-${mode}`;
        const file = await app.screenshot(name);
        if (into) {
          await mkdir(into, { recursive: true });
          await copyFile(file, path.join(into, `${name}.png`));
        }
        const { worst, pixels } = await throughGlass(app, surface.css);
        console.log(
          `${surface.what.padEnd(48)} worst ${worst.toFixed(2)}:1, ${pixels} pixels at ${WORRYING}:1 or more`,
        );
        await surface.hide?.(app);
      }
    } finally {
      await app.quit();
    }
  }
}
