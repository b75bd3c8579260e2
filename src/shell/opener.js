// External links: a primary click (without Alt or Meta) on a link to a web,
// mail or telephone address of another origin that opens a new window, or
// that is made with Ctrl or Shift held, goes to the desktop's default
// handler. Every other click is left to the page.
(() => {
  'use strict';

  const ipc = window.__VELLORAN_IPC__;
  if (!ipc) {
    return;
  }
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) {
      return;
    }
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) {
      return;
    }
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    const newWindow = link.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!schemes.has(url.protocol) || url.origin === window.location.origin || !newWindow) {
      return;
    }
    event.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(() => undefined);
  });
})();
