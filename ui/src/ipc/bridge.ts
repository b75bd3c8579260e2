// The only module that reaches the native side. The shell injects
// `window.__VELLORAN_IPC__` at document start; everything here is a thin
// typed wrapper around it.

interface NativeBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __VELLORAN_IPC__?: NativeBridge;
  }
}

function bridge(): NativeBridge {
  const b = window.__VELLORAN_IPC__;
  if (!b) throw new Error('native bridge unavailable');
  return b;
}

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await bridge().invoke(cmd, args)) as T;
}
