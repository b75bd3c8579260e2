// Nothing leaves the machine: from start-up through the first run, a
// restart, the unlock and the dashboard, every resource the web view loads
// comes from our own origin (the program's test build names each load, so
// that this sees what the page's own timing would miss), the typeface is
// the bundled one, and no secret box exposes its text in an attribute.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { MASTER, launchVault } from './vaultScreens.mjs';

let app;

after(async () => {
  await app?.quit();
});

const LOAD = /^velloran-vault: resource load (.*)$/;
const ours = (uri) =>
  uri.startsWith('vault://localhost/') || uri.startsWith('blob:vault://localhost/') || uri.startsWith('data:');

function nativeLoads() {
  return app.output
    .join('')
    .split('\n')
    .map((line) => line.match(LOAD)?.[1])
    .filter((uri) => uri !== undefined);
}

// What the page itself can tell: its resource timing, hints to open
// connections early, and the addresses in its stylesheets.
const pageRequests = () =>
  app.eval(`
    const addresses = performance.getEntriesByType('resource').map((entry) => entry.name);
    for (const link of document.querySelectorAll('link[href]')) addresses.push(link.rel + ' ' + link.href);
    for (const sheet of document.styleSheets) {
      if (sheet.href) addresses.push('sheet ' + sheet.href);
      for (const rule of sheet.cssRules) {
        if (rule instanceof CSSImportRule) addresses.push('import ' + new URL(rule.href, document.baseURI).href);
        for (const [, url] of rule.cssText.matchAll(/url\\("?([^")]*)"?\\)/g)) {
          addresses.push('url ' + new URL(url, sheet.href ?? document.baseURI).href);
        }
      }
    }
    return addresses;`);

async function assertNothingLeft(stage) {
  const loads = nativeLoads();
  assert.ok(
    loads.some((uri) => uri === 'vault://localhost/index.html'),
    `${stage}: the load report is missing`,
  );
  assert.deepEqual(
    loads.filter((uri) => !ours(uri)),
    [],
    `${stage}: loads outside our origin`,
  );
  const page = await pageRequests();
  assert.deepEqual(
    page.filter((entry) => !ours(entry.replace(/^\S+ /, ''))),
    [],
    `${stage}: page addresses outside our origin`,
  );
}

// A stylesheet's attribute selectors see attributes only.
const secretsInAttributes = (secret) =>
  app.eval(
    `const secret = arguments[0];
     return [...document.querySelectorAll('input')].filter((input) =>
       [...input.attributes].some((a) => a.value.includes(secret))).map((input) => input.outerHTML);`,
    secret,
  );

test('start-up, first run, unlock and dashboard load nothing from outside vault://localhost', async () => {
  app = await launchVault();
  await app.waitFor('#root > *');
  await app.clickButton('Get Started');
  await app.type('input[placeholder="Enter your master password"]', MASTER);
  await app.type('input[placeholder="Confirm your master password"]', MASTER);
  assert.deepEqual(await secretsInAttributes(MASTER.slice(0, 5)), []);
  await app.clickButton('Continue');
  await app.clickButton('Create Vault');
  await app.waitForDashboard();
  await assertNothingLeft('first run');

  app = await app.restart();
  await app.waitFor('input[aria-label="Master password"]');
  await app.type('input[aria-label="Master password"]', MASTER);
  assert.deepEqual(await secretsInAttributes(MASTER.slice(0, 5)), []);
  await app.unlock();
  await app.waitForDashboard();
  // The dashboard's charts drawn and its late fonts loaded: what they
  // would fetch has been asked for by then.
  await app.driver.wait(
    async () => (await app.eval(`return document.querySelectorAll('canvas').length`)) === 2,
    60_000,
    'the charts never came',
  );
  await app.driver.executeAsyncScript(`
    const done = arguments[0];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
  await assertNothingLeft('unlock and dashboard');

  // The text is set in the bundled Inter, in the weights the page uses; the
  // bundled emoji face ahead of it holds only the emoji of the page's texts.
  const fonts = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    document.fonts.ready.then(() => {
      const inter = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Inter');
      done({
        family: getComputedStyle(document.body).fontFamily,
        weights: [...new Set(inter.map((f) => f.weight))].sort(),
        displays: [...new Set(inter.map((f) => f.display))],
        loaded: inter.filter((f) => f.status === 'loaded').map((f) => f.weight),
      });
    });`);
  assert.match(fonts.family, /^"?Noto Color Emoji"?, "?Inter"?, system-ui, sans-serif$/);
  assert.deepEqual(fonts.weights, ['300', '400', '500', '600', '700']);
  assert.deepEqual(fonts.displays, ['swap']);
  for (const weight of ['400', '600'])
    assert.ok(fonts.loaded.includes(weight), `Inter ${weight} not loaded: ${fonts.loaded}`);
  assert.ok(
    nativeLoads().some((uri) => uri.endsWith('.woff2')),
    'no bundled font file was loaded',
  );
  await app.screenshot('offline-dashboard');
});
