import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appWindow } from '../src/ipc/bridge';
import { useThemeStore } from '../stores/themeStore';
import { resetStores } from '../test/render';
import { TitleBar } from './TitleBar';

vi.mock('../src/ipc/bridge');
const win = vi.mocked(appWindow);

const middle = () => screen.getByRole('button', { name: /Maximize|Restore/ });
const middleIcon = () => (middle().querySelector('svg.lucide-square-minus') ? 'square-minus' : 'square');
const flush = () => act(async () => {});

beforeEach(() => {
  resetStores();
  vi.useFakeTimers();
  win.isMaximized.mockResolvedValue(false);
  win.minimize.mockResolvedValue(null);
  win.toggleMaximize.mockResolvedValue(null);
  win.close.mockResolvedValue(null);
});
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe('TitleBar', () => {
  it.each([
    ['maximised', () => win.isMaximized.mockResolvedValue(true), 'square-minus'],
    ['restored', () => win.isMaximized.mockResolvedValue(false), 'square'],
    ['unknown after a failed reading', () => win.isMaximized.mockRejectedValue('no window'), 'square'],
  ])('starts with the icon of a %s window', async (_, arrange, icon) => {
    arrange();
    render(<TitleBar />);
    await flush();
    expect(middleIcon()).toBe(icon);
    expect(win.isMaximized).toHaveBeenCalledTimes(1);
  });

  it('toggles once for two presses 100 ms apart, again 500 ms after the first finished', async () => {
    render(<TitleBar />);
    await flush();
    fireEvent.click(middle());
    await flush();
    expect(middleIcon()).toBe('square-minus');
    expect(middle()).toHaveAttribute('aria-disabled', 'true');
    expect(middle()).toHaveClass('opacity-50', 'cursor-not-allowed');

    await act(async () => vi.advanceTimersByTime(100));
    fireEvent.click(middle());
    await flush();
    expect(win.toggleMaximize).toHaveBeenCalledTimes(1);

    await act(async () => vi.advanceTimersByTime(399));
    expect(middle()).toHaveAttribute('aria-disabled', 'true');
    await act(async () => vi.advanceTimersByTime(1));
    expect(middle()).not.toHaveAttribute('aria-disabled');
    fireEvent.click(middle());
    await flush();
    expect(win.toggleMaximize).toHaveBeenCalledTimes(2);
    expect(middleIcon()).toBe('square');
  });

  it('puts the icon back when the toggle fails', async () => {
    win.toggleMaximize.mockRejectedValue('denied');
    render(<TitleBar />);
    await flush();
    fireEvent.click(middle());
    await flush();
    expect(middleIcon()).toBe('square');
    await act(async () => vi.advanceTimersByTime(500));
    expect(middle()).not.toHaveAttribute('aria-disabled');
  });

  it('minimises and closes, ignoring failures', async () => {
    win.minimize.mockRejectedValue('denied');
    win.close.mockRejectedValue('denied');
    render(<TitleBar />);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await flush();
    expect(win.minimize).toHaveBeenCalledTimes(1);
    expect(win.close).toHaveBeenCalledTimes(1);
  });

  it('marks only the bar itself as the drag region and swaps the logo with the theme', async () => {
    const { container } = render(<TitleBar />);
    await flush();
    const marked = container.querySelectorAll('[data-drag-region]');
    expect(marked).toHaveLength(1);
    expect(marked[0]).toBe(container.firstChild);
    expect(screen.getByAltText('Velloran Vault')).toHaveAttribute('src', '/logo-bg.png');
    act(() => useThemeStore.getState().toggleTheme());
    expect(screen.getByAltText('Velloran Vault')).toHaveAttribute('src', '/logo.png');
  });
});
