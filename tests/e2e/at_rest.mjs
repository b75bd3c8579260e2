// Waits in the page until it is at rest, instead of for a time that a busy
// machine may not keep: two looks in a row in which no transition or
// animation of a finite length runs (a panel growing in, a control's colours
// easing in) and nothing moved that a walk of the screens looks at (the
// focused control, the open dialog, the page's scrolling size). Animations
// that never end (a spinner, a pulse) do not count. It looks once per drawn
// frame, and once a second when no frame comes, so it ends by its own limit
// whatever the page does.
//
//   await waitForRest(app)          true once at rest; false after `limit` ms
//                                   without rest, so that what is measured
//                                   then tells what is wrong
import { FRAME_LOOP } from './harness.mjs';

const AT_REST = `
  const [limit, done] = arguments;
  ${FRAME_LOOP}
  const until = performance.now() + limit;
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
  const easing = () =>
    document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity);
  let last = null;
  let quiet = 0;
  const step = () => {
    const now = layout();
    quiet = !easing() && now === last ? quiet + 1 : 0;
    last = now;
    if (quiet >= 2 || performance.now() > until) {
      token++;
      done(quiet >= 2);
    } else {
      schedule(step);
    }
  };
  schedule(step);`;

export const waitForRest = (app, limit = 30_000) => app.driver.executeAsyncScript(AT_REST, limit);
