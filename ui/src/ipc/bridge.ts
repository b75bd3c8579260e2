// The only module that reaches the native side. The shell injects
// `window.__VELLORAN_IPC__` at document start; everything here is a thin
// typed wrapper around it. The vault store calls the commands; outside the
// stores only the title bar (its window operations) and the backup flows
// (the save and open dialogs) call in here.

interface NativeBridge {
  // Resolves with the command's reply decoded from JSON, or rejects with an
  // Error whose message is the error text.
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

// Rejections carry the native error text itself (a string), so that callers
// can show it as it stands.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await bridge().invoke(cmd, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}

const WINDOW_LABEL = 'main';

export const appWindow = {
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized', { label: WINDOW_LABEL }),
  minimize: () => invoke<null>('plugin:window|minimize', { label: WINDOW_LABEL }),
  toggleMaximize: () => invoke<null>('plugin:window|toggle_maximize', { label: WINDOW_LABEL }),
  close: () => invoke<null>('plugin:window|close', { label: WINDOW_LABEL }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
}

// Each resolves with the chosen path, or null when the user cancels.
export const saveDialog = (options: SaveDialogOptions) => invoke<string | null>('plugin:dialog|save', { options });
export const openDialog = (options: OpenDialogOptions) => invoke<string | null>('plugin:dialog|open', { options });
