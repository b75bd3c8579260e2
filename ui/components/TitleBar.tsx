import { motion } from 'framer-motion';
import { Minus, Square, SquareMinus, X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { busyButton } from '../lib/busyButton';
import { appWindow } from '../src/ipc/bridge';
import { useThemeStore } from '../stores/themeStore';

// After a maximise toggle the button stays busy this long, so that a
// quick second press cannot race the window manager.
export const MAXIMIZE_SETTLE_MS = 500;

// No outline of its own: the keyboard's focus ring is the stylesheet's.
const BUTTON_STYLE = { background: 'transparent', border: 'none' } as const;
const SQUARE_BUTTON = 'w-8 h-8 flex items-center justify-center rounded-md transition-colors duration-200';

interface HoverButtonProps {
  label: string;
  onClick: () => void;
  // The close button turns red under the pointer.
  danger?: boolean;
  children: ReactNode;
}

// Light and dark tints under the pointer; the motion component animates to
// a colour value, not to a class.
const hoverTints = {
  plain: ['rgba(0, 0, 0, 0.1)', 'rgba(255, 255, 255, 0.1)'],
  danger: ['rgba(239, 68, 68, 0.2)', 'rgba(239, 68, 68, 0.3)'],
} as const;

// The minimise and close buttons: they grow and take a tinted background
// under the pointer, and shrink when pressed.
function HoverButton({ label, onClick, danger = false, children }: HoverButtonProps) {
  const isDark = useThemeStore((s) => s.isDark);
  const hoverBackground = hoverTints[danger ? 'danger' : 'plain'][isDark ? 1 : 0];
  return (
    <motion.button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`${SQUARE_BUTTON} text-gray-600 ${danger ? 'hover:text-red-700' : 'hover:text-gray-800'} dark:text-white/70 dark:hover:text-white`}
      style={BUTTON_STYLE}
      whileHover={{ scale: 1.1, backgroundColor: hoverBackground, transition: { duration: 0.15 } }}
      whileTap={{ scale: 0.9 }}
    >
      {children}
    </motion.button>
  );
}

// Stands in for the native frame. The shell starts a window move on a press
// on the bar element itself (the drag-region attribute); presses on its
// children are left to them.
export function TitleBar() {
  const isDark = useThemeStore((s) => s.isDark);
  const [isMaximized, setIsMaximized] = useState(false);
  const [isBusy, setIsBusy] = useState(false);

  useEffect(() => {
    appWindow
      .isMaximized()
      .then((maximized) => setIsMaximized(Boolean(maximized)))
      .catch(() => undefined);
  }, []);

  const minimize = () => {
    appWindow.minimize().catch(() => undefined);
  };

  const toggleMaximize = async () => {
    if (isBusy) return;
    setIsBusy(true);
    setIsMaximized((m) => !m);
    try {
      await appWindow.toggleMaximize();
    } catch {
      setIsMaximized((m) => !m);
    }
    setTimeout(() => setIsBusy(false), MAXIMIZE_SETTLE_MS);
  };

  const close = () => {
    appWindow.close().catch(() => undefined);
  };

  // The dark gradient is opaque, so the page blurred behind it never shows;
  // the blur is left out there, as it was redrawn in every scrolled frame.
  return (
    <div
      data-drag-region
      className={
        'title-bar-glass under-dialogs absolute top-0 left-0 z-50 w-full h-12 px-4 flex items-center select-none border-b backdrop-blur-sm ' +
        'border-gray-200 bg-gradient-to-r from-white/80 via-blue-50/80 to-white/80 ' +
        'dark:border-white/20 dark:from-slate-900 dark:via-purple-900 dark:to-slate-900 dark:backdrop-filter-none'
      }
    >
      <div className="flex items-center gap-3">
        <img
          src={isDark ? '/logo-bg.png' : '/logo.png'}
          alt="Velloran Vault"
          className="w-20 pt-1.5 h-20 rounded-lg object-contain"
        />
        <span className="text-sm font-semibold text-gray-800 dark:text-white">Velloran Vault</span>
      </div>
      <div className="flex-1" />
      <div className="flex items-center gap-2">
        <HoverButton label="Minimize" onClick={minimize}>
          <Minus size={16} />
        </HoverButton>
        <button
          type="button"
          aria-label={isMaximized ? 'Restore' : 'Maximize'}
          title={isMaximized ? 'Restore' : 'Maximize'}
          {...busyButton(isBusy, toggleMaximize)}
          className={`${SQUARE_BUTTON} text-gray-600 hover:text-gray-800 hover:bg-gray-200 dark:text-white/70 dark:hover:text-white dark:hover:bg-white/10${
            isBusy ? ' opacity-50 cursor-not-allowed' : ''
          }`}
          style={BUTTON_STYLE}
        >
          {isMaximized ? <SquareMinus size={16} /> : <Square size={16} />}
        </button>
        <HoverButton label="Close" onClick={close} danger>
          <X size={16} />
        </HoverButton>
      </div>
    </div>
  );
}
