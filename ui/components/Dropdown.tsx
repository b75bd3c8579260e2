import { AnimatePresence, motion } from 'framer-motion';
import { ChevronDown, ChevronUp } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export interface DropdownOption<T> {
  value: T;
  label: string;
}

interface DropdownProps<T> {
  options: DropdownOption<T>[];
  value: T;
  onChange: (value: T) => void;
  placeholder?: string;
  className?: string;
}

export type Placement = 'top' | 'bottom';

const OPTION_HEIGHT = 40;
const MENU_PADDING = 16;

// Upwards only when the menu does not fit below and does fit above.
export function choosePlacement(roomBelow: number, roomAbove: number, optionCount: number): Placement {
  const needed = OPTION_HEIGHT * optionCount + MENU_PADDING;
  return roomBelow < needed && roomAbove > needed ? 'top' : 'bottom';
}

export function Dropdown<T>({
  options,
  value,
  onChange,
  placeholder = 'Select an option',
  className = '',
}: DropdownProps<T>) {
  const [menuOpen, setMenuOpen] = useState(false);
  const [placement, setPlacement] = useState<Placement>('bottom');
  const outerRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const selected = options.find((o) => o.value === value);

  const updatePlacement = useCallback(() => {
    const rect = buttonRef.current?.getBoundingClientRect();
    if (!rect) return;
    setPlacement(choosePlacement(window.innerHeight - rect.bottom, rect.top, options.length));
  }, [options.length]);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (outerRef.current && !outerRef.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, []);

  useLayoutEffect(() => {
    if (!menuOpen) return;
    updatePlacement();
    window.addEventListener('resize', updatePlacement);
    window.addEventListener('scroll', updatePlacement, true);
    return () => {
      window.removeEventListener('resize', updatePlacement);
      window.removeEventListener('scroll', updatePlacement, true);
    };
  }, [menuOpen, updatePlacement]);

  const up = placement === 'top';
  const Chevron = up ? ChevronUp : ChevronDown;
  return (
    <div ref={outerRef} className={'relative ' + className}>
      <motion.button
        ref={buttonRef}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={menuOpen}
        whileHover={{ scale: 1.01 }}
        whileTap={{ scale: 0.99 }}
        onClick={() => setMenuOpen((open) => !open)}
        className={
          'w-full px-3 py-2 rounded-lg flex items-center justify-between transition-all duration-100 backdrop-blur-sm shadow-lg ' +
          'bg-white/30 border border-white/40 text-gray-800 hover:bg-white/40 focus:ring-2 focus:ring-purple-500 shadow-sm ' +
          'dark:bg-white/10 dark:border-white/20 dark:text-white dark:hover:bg-white/15 dark:shadow-lg'
        }
      >
        <span className="text-sm font-medium">{selected ? selected.label : placeholder}</span>
        <motion.span animate={{ rotate: menuOpen ? 180 : 0 }} transition={{ duration: 0.15 }} className="flex">
          <Chevron size={12} className="text-gray-500 dark:text-white/70" />
        </motion.span>
      </motion.button>
      <AnimatePresence>
        {menuOpen && (
          <motion.div
            role="listbox"
            initial={{ opacity: 0, scale: 0.98, y: up ? 5 : -5 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            exit={{ opacity: 0, scale: 0.98, y: up ? 5 : -5 }}
            transition={{ duration: 0.1 }}
            data-placement={placement}
            className={
              'menu-glass absolute left-0 right-0 rounded-lg shadow-xl border z-50 max-h-48 overflow-y-auto ' +
              (up ? 'bottom-full mb-1 ' : 'top-full mt-1 ') +
              'bg-white/90 border-white/30 backdrop-blur-xl shadow-lg dark:bg-slate-800/95 dark:border-white/20 dark:shadow-xl'
            }
          >
            <div className="py-2">
              {options.map((option) => {
                const isSelected = option.value === value;
                return (
                  <motion.button
                    key={String(option.value)}
                    type="button"
                    role="option"
                    aria-selected={isSelected}
                    whileTap={{ scale: 0.99 }}
                    onClick={() => {
                      onChange(option.value);
                      setMenuOpen(false);
                    }}
                    className={
                      'w-full px-3 py-2 text-left transition-colors duration-75 ' +
                      (isSelected
                        ? 'bg-purple-100 text-purple-700 dark:bg-purple-600/30 dark:text-purple-300'
                        : 'text-gray-700 hover:text-gray-900 hover:bg-black/5 dark:text-white/90 dark:hover:text-white dark:hover:bg-white/10')
                    }
                  >
                    <span className="text-sm font-medium">{option.label}</span>
                  </motion.button>
                );
              })}
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
