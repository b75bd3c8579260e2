// Without compositing (as under Xvfb, where GL runs on the processor) the
// engine draws no backdrop blur. Every surface drawn as glass over other
// content must still hide the text beneath it, as the blur does: the title
// bar over the scrolled page, the open delay menu, a toast, a dialog's
// panel, the cards over the gradient; in both themes. Each theme has a
// window and vault of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { glassSurfaces, openGlassWindow } from './glass_surfaces.mjs';
import { WORRYING, throughGlass } from './through_glass.mjs';

for (const theme of ['light', 'dark']) {
  test(`${theme}: no text beneath a glass surface reads through it`, async (t) => {
    const app = await openGlassWindow(theme);
    try {
      assert.equal(
        await app.eval(`return matchMedia('(-webkit-transform-3d)').matches`),
        false,
        'the page composites: this screen has a graphics card',
      );
      const legible = [];
      for (const surface of glassSurfaces) {
        await surface.show(app);
        const { worst, pixels } = await throughGlass(app, surface.css);
        t.diagnostic(`${surface.what}: worst ${worst.toFixed(2)}:1, ${pixels} pixels at ${WORRYING}:1 or more`);
        if (pixels > 0) {
          legible.push(`${surface.what} (${pixels} pixels, up to ${worst.toFixed(2)}:1)`);
          await app.screenshot(`glass-${theme}-${surface.name}`);
        }
        await surface.hide?.(app);
      }
      assert.deepEqual(legible, [], 'text beneath shows through');
    } finally {
      await app.quit();
    }
  });
}
