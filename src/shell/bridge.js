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
  // A command still running when the shell took its message is answered by
  // its id: the reply is the id, and the answer comes later through
  // `__VELLORAN_IPC_SETTLE__(id, ok, text)`, run in the page by the shell.
  // An answer that comes before its id is kept until the id does.
  const waiting = new Map();
  const early = new Map();
  const outcome = (ok, text) => (ok ? decode(text) : Promise.reject(new Error(text)));
  const settle = (id, ok, text) => {
    const resolve = waiting.get(id);
    if (resolve) {
      waiting.delete(id);
      resolve(outcome(ok, text));
    } else {
      early.set(id, [ok, text]);
    }
  };
  const answer = (reply) => {
    if (typeof reply !== 'number') {
      return decode(reply);
    }
    const came = early.get(reply);
    if (came) {
      early.delete(reply);
      return outcome(...came);
    }
    return new Promise((resolve) => waiting.set(reply, resolve));
  };
  const invoke = (cmd, args) =>
    channel.postMessage({ cmd: String(cmd), args: args === undefined || args === null ? {} : args }).then(answer);

  const fixed = (name, value) =>
    Object.defineProperty(window, name, { value, writable: false, enumerable: false, configurable: false });
  fixed('__VELLORAN_IPC__', Object.freeze({ invoke }));
  fixed('__VELLORAN_IPC_SETTLE__', settle);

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
