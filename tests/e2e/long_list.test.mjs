// A vault of 10,000 items in the real window: after unlocking, a search and
// clearing it, the list settles on exactly the rows the vault answers, in
// their order, however the page spreads building them over frames, and it
// has the height it settles at in every frame on the way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir } from './harness.mjs';
import { MASTER, launchVault } from './vaultScreens.mjs';

const ITEMS = 10_000;
let app;
let all;
let narrowed;

// The vault is made by the dispatcher without a window, in memory-backed
// folders where each insert's sync to disk costs nothing, then copied into
// the window's data folder; the same dispatcher answers the expected lists.
function makeVault() {
  const shm = existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
  const dataHome = mkdtempSync(path.join(shm, 'velloran-long-list-'));
  try {
    const requests = [{ cmd: 'initialize_vault', args: { masterPassword: MASTER } }];
    for (let i = 0; i < ITEMS; i++) {
      const title = 'Note ' + String(i).padStart(4, '0');
      requests.push({
        cmd: 'create_note',
        args: { title, content: 'body ' + i, isMarkdown: false },
      });
    }
    requests.push({ cmd: 'get_all_items' }, { cmd: 'search_items', args: { query: '5' } });
    const replies = execFileSync(path.join(buildDir, 'src', 'vault-ipc'), ['--ordered'], {
      input: requests.map((r) => JSON.stringify(r)).join('\n') + '\n',
      env: { ...process.env, XDG_DATA_HOME: dataHome },
      maxBuffer: 256 * 1024 * 1024,
    })
      .toString()
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line));
    assert.ok(
      replies.every((reply) => 'ok' in reply),
      'making the vault failed',
    );
    const ids = (reply) => reply.ok.map((item) => item.id);
    all = ids(replies.at(-2));
    narrowed = ids(replies.at(-1));
    mkdirSync(app.vaultDir, { recursive: true });
    copyFileSync(path.join(dataHome, 'Velloran Vault', 'vault.db'), path.join(app.vaultDir, 'vault.db'));
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}

// Waits until the rows are `expected`, then that they stay so once a reply
// as slow as the page's last one, asked after it (`cmd`, `args`), has come
// back and been drawn: a list still growing or still showing an older list
// fails.
async function settlesOn(expected, cmd, args) {
  const shown = () =>
    app.eval(`return [...document.querySelectorAll('[data-testid=item-row]')].map((r) => r.dataset.itemId)`);
  await app.driver.wait(
    async () => (await shown()).length === expected.length,
    120_000,
    'the list never held the rows',
  );
  assert.equal((await app.invoke(cmd, args)).length, expected.length);
  await app.framesDrawn(3);
  assert.deepEqual(await shown(), expected);
}

// Notes the list's height in every frame from now until the next
// `stopHeights` in which the list shows more than `from` rows: the frames of
// the list that comes next.
const startHeights = (from) =>
  app.eval(
    `
    const heights = (window.__heights = []);
    const frame = () => {
      const list = document.querySelector('[data-testid=item-list]');
      if (list && list.querySelectorAll('[data-item-id]').length > arguments[0]) heights.push(list.offsetHeight);
      if (window.__heights === heights) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  `,
    from,
  );
const stopHeights = () =>
  app.eval(`
    const heights = window.__heights;
    window.__heights = null;
    return { heights, settled: document.querySelector('[data-testid=item-list]').offsetHeight };
  `);
async function keptItsHeight(what) {
  const { heights, settled } = await stopHeights();
  assert.ok(heights.length > 0, `no frame showed the list ${what}`);
  assert.deepEqual(
    heights.filter((height) => height !== settled),
    [],
    `the list grew towards ${settled} px ${what}`,
  );
}

before(async () => {
  app = await launchVault();
  makeVault();
  await app.reload();
  await app.waitFor('input[aria-label="Master password"]', { timeout: 60_000 });
});

after(async () => {
  await app?.quit();
});

test('a list of 10,000 items settles on every row in order after unlock, search and clear', async () => {
  assert.equal(all.length, ITEMS);
  assert.ok(narrowed.length > 0 && narrowed.length < ITEMS);
  await startHeights(0);
  await app.unlock();
  await settlesOn(all, 'get_all_items', {});
  await keptItsHeight('after unlock');
  const box = await app.find('input[placeholder="Search items..."]');
  await box.sendKeys('5');
  await settlesOn(narrowed, 'search_items', { query: '5' });
  await startHeights(narrowed.length);
  await box.sendKeys('\uE003');
  await settlesOn(all, 'get_all_items', {});
  await keptItsHeight('after the search was cleared');
});

// Jumps the scrolling area to places down the list and back, and answers,
// for each, the rows in view that the first frame drawn there showed
// without their buttons: a row far from the view may be built lighter, but
// never where it is seen.
const jumps = (places) =>
  app.driver.executeAsyncScript(
    `
    const [places, done] = arguments;
    const list = document.querySelector('[data-testid=item-list]');
    const area = list.closest('.overflow-auto');
    const found = [];
    const shown = () => {
      const view = area.getBoundingClientRect();
      for (const row of list.querySelectorAll('[data-testid=item-row]')) {
        const box = row.getBoundingClientRect();
        if (box.bottom > view.top && box.top < view.bottom && !row.querySelector('button[aria-label=Delete]')) {
          found.push(row.dataset.itemId);
        }
      }
    };
    // Each jump is made between frames, as a user's scroll is, and the rows
    // are read in the next frame before it is drawn.
    let next = 0;
    const jump = () => {
      if (next === places.length) return done(found);
      area.scrollTop = places[next++] * list.offsetHeight;
      requestAnimationFrame(() => {
        shown();
        setTimeout(jump, 50);
      });
    };
    setTimeout(jump, 50);`,
    places,
  );

test('rows brought into view by a scroll are whole in the first frame that shows them', async () => {
  await app.driver.wait(
    async () => (await app.eval(`return document.querySelectorAll('[data-testid=item-row]').length`)) === ITEMS,
    120_000,
    'the list never held the rows',
  );
  const height = await app.eval(`return document.querySelector('[data-testid=item-list]').offsetHeight`);
  assert.deepEqual(await jumps([0.5, 0.999, 0.25, 0.75, 0.1, 0]), []);
  assert.equal(await app.eval(`return document.querySelector('[data-testid=item-list]').offsetHeight`), height);
});
