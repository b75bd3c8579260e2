// Waits that run in the page and end by their own limit, each on one frame
// loop: for an element to take a click, for one to hold still, for the
// whole page to come to rest, for frames to be drawn; and the test side's
// own polling (`settle`) and searching (`findAll`).
import assert from 'node:assert/strict';
import { sleep } from './processes.mjs';

// A loaded build host runs the window five to ten times slower than an idle
// one; the waits allow for that and still end, so a real fault fails.
export const DEFAULT_TIMEOUT = 60_000;

// WebKit's driver can fail a search with a stale element when a match
// leaves the page while the search is answered (a toast on its way out);
// the search is then asked again.
export async function findAll(root, locator) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await root.findElements(locator);
    } catch (error) {
      if (error.name !== 'StaleElementReferenceError' || attempt >= 10) throw error;
    }
  }
}
export const staleAsFalse = (error) => {
  if (error.name === 'StaleElementReferenceError') return false;
  throw error;
};

// Polls until `read` gives a value that `accept` takes, then returns it.
export async function settle(read, accept, what, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await read();
    if (accept(last)) return last;
    await sleep(100);
  }
  assert.fail(`${what}: still ${JSON.stringify(last)}`);
}

// The page waits look once per drawn frame, and once a second when no frame
// comes (a window that is not shown draws none), so that they end by their
// limit whatever the page does.
export const FRAME_LOOP = `
  const LEFT_PAGE = 'it left the page';
  let token = 0;
  const schedule = (step) => {
    const mine = ++token;
    requestAnimationFrame(() => mine === token && step());
    setTimeout(() => mine === token && step(), 1000);
  };`;

// The end of each: `look` names what is still wrong, or nothing; done with
// { ok: true } once it has named nothing for `frames` frames and `ms`, else
// with { ok: false, why } at the limit. An element that has left the page
// never comes back to it: that ends the wait at once, with { ok: false,
// why, final: true }, so that its caller can look for the new one.
const untilSteady = (frames, ms) => `
  const started = performance.now();
  let steadySince = 0;
  let steadyFrames = 0;
  let why = 'no frame came';
  // The frame or the second that did not call this step is still due: it
  // must find the wait over, or it would go on looking (and scrolling its
  // target back into view under the next click) until its limit.
  const finish = (result) => {
    token++;
    done(result);
  };
  const step = () => {
    const reason = look();
    if (reason === LEFT_PAGE) {
      finish({ ok: false, why: reason, final: true });
      return;
    }
    if (reason) {
      why = reason;
      steadyFrames = 0;
      steadySince = performance.now();
    } else {
      steadyFrames++;
    }
    if (steadyFrames >= ${frames} && performance.now() - steadySince >= ${ms}) finish({ ok: true });
    else if (performance.now() - started > timeout) finish({ ok: false, why });
    else schedule(step);
  };
  schedule(step);`;

// Resolves { ok: true } once the element is enabled, in view, has kept its
// box for three frames and 100 ms, and the point a click aims at (its
// centre) belongs to it; else { ok: false, why } at the limit. A panel
// growing in, a toast sliding over it or a backdrop fading out would
// otherwise take the click, or let it land beside its target.
const CLICKABLE = `
  const [element, timeout, done] = arguments;
  ${FRAME_LOOP}
  const describe = (e) => (e ? e.outerHTML.slice(0, 200) : 'nothing');
  let last = null;
  let coveredFrames = 0;
  let framesSinceScroll = Infinity;
  // At once, whatever the page's own scroll-behavior: a smooth scroll
  // restarted frame after frame would keep the target moving.
  const bringIntoView = () => {
    if (framesSinceScroll < 20) return;
    framesSinceScroll = 0;
    element.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
  };
  const look = () => {
    framesSinceScroll++;
    if (!element.isConnected) return LEFT_PAGE;
    if (element.matches(':disabled')) return 'it is disabled';
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return 'it has no size';
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) {
      bringIntoView();
      return 'it was out of view';
    }
    // Whole pixels: a box that only wavers below one is where it will stay.
    const place = [box.left, box.top, box.width, box.height].map(Math.round).join();
    if (place !== last) {
      const was = last;
      last = place;
      return 'it was moving (' + was + ' to ' + place + ')';
    }
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(hit === element || element.contains(hit))) {
      // The title bar lies over the top of the scrolling page: a target
      // that stays under something is brought to the middle, once.
      if (++coveredFrames === 30) bringIntoView();
      return 'its centre shows ' + describe(hit);
    }
    return null;
  };
  ${untilSteady(3, 100)}`;

// Resolves { ok: true } once the last element matching the selector has
// kept its box for five frames and 150 ms, is fully opaque (itself and
// what holds it), and the page runs no animation or transition that ends.
const STEADY = `
  const [css, timeout, done] = arguments;
  ${FRAME_LOOP}
  let last = null;
  const opacity = (e) => {
    let product = 1;
    for (let at = e; at instanceof Element; at = at.parentElement) product *= Number(getComputedStyle(at).opacity);
    return product;
  };
  const look = () => {
    const element = [...document.querySelectorAll(css)].at(-1);
    if (!element) {
      last = null;
      return 'nothing matches';
    }
    const box = element.getBoundingClientRect();
    const place = [box.left, box.top, box.width, box.height].join();
    const moving = document.getAnimations().filter(
      (a) => a.playState === 'running' && Number.isFinite(a.effect?.getComputedTiming().endTime));
    if (place !== last || opacity(element) < 1 || moving.length > 0) {
      const was = last;
      last = place;
      return moving.length > 0
        ? moving.length + ' animations running'
        : 'at ' + place + ', opacity ' + opacity(element).toFixed(2) + ' (was ' + was + ')';
    }
    return null;
  };
  ${untilSteady(5, 150)}`;

const FRAMES_DRAWN = `
  const [count, done] = arguments;
  let drawn = 0;
  const frame = () => (++drawn >= count ? done(drawn) : requestAnimationFrame(frame));
  requestAnimationFrame(frame);`;

// Until the page has loaded and its bridge is ready. A command that reaches
// a page on its way out fails; the next poll asks the new one.
export async function waitForPage(driver, timeout) {
  await driver.wait(
    async () =>
      driver.executeScript('return document.readyState === "complete" && !!window.__VELLORAN_IPC__').catch(() => false),
    timeout,
    'the page did not load',
  );
}

// Resolves { ok: true } once the page is at rest: two looks in a row in
// which no transition or animation of a finite length runs (a panel growing
// in, a control's colours easing in) and nothing moved that a walk of the
// screens looks at (the focused control, the open dialog, the page's
// scrolling size). Animations that never end (a spinner, a pulse) do not
// count.
const AT_REST = `
  const [timeout, done] = arguments;
  ${FRAME_LOOP}
  const rect = (e) => {
    if (!e) return '';
    const r = e.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].join();
  };
  const layout = () => {
    const scroller = document.scrollingElement ?? document.documentElement;
    return [
      rect(document.activeElement),
      rect([...document.querySelectorAll('[role=dialog]')].at(-1)),
      scroller.scrollHeight,
      scroller.scrollTop,
    ].join('|');
  };
  let last = null;
  const look = () => {
    const easing = document.getAnimations().filter(
      (a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity);
    const now = layout();
    const was = last;
    last = now;
    if (easing.length > 0) return easing.length + ' animations running';
    return now === was ? null : 'moved (' + was + ' to ' + now + ')';
  };
  ${untilSteady(2, 0)}`;

// The page scripts' own limit stays below the driver's script timeout, so
// that they report what they saw instead of a bare timeout.
const pageLimit = (timeout) => Math.min(timeout, 110_000);

export async function waitForClickable(driver, element, { timeout = DEFAULT_TIMEOUT } = {}) {
  const result = await driver.executeAsyncScript(CLICKABLE, element, pageLimit(timeout));
  if (!result.ok) throw new Error(`not clickable${result.final ? '' : ` within ${timeout} ms`}: ${result.why}`);
}

export async function waitForSteady(driver, css, { timeout = DEFAULT_TIMEOUT } = {}) {
  const result = await driver.executeAsyncScript(STEADY, css, pageLimit(timeout));
  if (!result.ok) throw new Error(`${css} never held still within ${timeout} ms: ${result.why}`);
}

// True once the page is at rest; false after `limit` ms without rest, so
// that what is measured then tells what is wrong.
export const waitForRest = async (app, limit = 30_000) =>
  (await app.driver.executeAsyncScript(AT_REST, pageLimit(limit))).ok;

export const framesDrawn = (driver, count = 2) => driver.executeAsyncScript(FRAMES_DRAWN, count);
