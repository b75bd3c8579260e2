// Counts the keys and pointer presses the page has been given, in a world of
// the shell's own that the page's scripts cannot reach: the shell reads the
// counts to hold a click until the keys typed before it have arrived.
(() => {
  'use strict';

  const seen = [0, 0];
  window.addEventListener('keydown', () => seen[0]++, true);
  window.addEventListener('mousedown', () => seen[1]++, true);
  window.inputSeen = () => seen.slice();
})();
