// The page side of the command bridge, injected at document start into pages
// of our own origin. It defines `window.__VELLORAN_IPC__.invoke(cmd, args)`,
// a promise that resolves with the command's reply decoded from JSON, or
// rejects with an Error whose message is the native error text. It also makes
// any element marked `data-drag-region` move the window when pressed, and
// maximise or restore it on a double press; presses on the element's
// children do nothing.
(() => {
  'use strict';

  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.velloran;
  if (!channel || window.__VELLORAN_IPC__) {
    return;
  }

  // Replies arrive as JSON text, parsed here with the parser as it was
  // before any page script ran.
  const parse = JSON.parse;
  const decode = (text) => {
    try {
      return parse(text);
    } catch {
      throw new Error('the reply is not JSON');
    }
  };
  const invoke = (cmd, args) =>
    channel.postMessage({ cmd: String(cmd), args: args === undefined || args === null ? {} : args }).then(decode);

  Object.defineProperty(window, '__VELLORAN_IPC__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });

  const ignore = () => undefined;

  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute('data-drag-region')) {
      return;
    }
    const operation = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    invoke(`plugin:window|${operation}`, {}).catch(ignore);
  });
})();
