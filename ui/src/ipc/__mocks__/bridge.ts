import { vi } from 'vitest';

// The one stand-in for the native side in the page's tests (picked up by
// `vi.mock('…/ipc/bridge')` with no factory). Every function is a bare mock;
// `answer` in test/testSupport.ts gives `invoke` its replies.
export const invoke = vi.fn();
export const appWindow = { isMaximized: vi.fn(), minimize: vi.fn(), toggleMaximize: vi.fn(), close: vi.fn() };
export const saveDialog = vi.fn();
export const openDialog = vi.fn();
