import { motion } from 'framer-motion';
import type { ReactNode } from 'react';
import { press } from '../../lib/motion';

// The pieces every settings tab is built of: a card, a row of icon, title,
// description and control, a row with a switch, a row's button and a status
// badge.

export const heading = 'text-ink';
export const card =
  'p-6 rounded-xl bg-white/20 border border-white/30 shadow-sm dark:bg-white/5 dark:border-white/10 dark:shadow-none';
export const cardHeading = 'text-lg font-semibold mb-4 ' + heading;

export function SettingRow({
  icon,
  title,
  text,
  control,
}: {
  icon: ReactNode;
  title: string;
  text: ReactNode;
  control: ReactNode;
}) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="flex items-center space-x-3">
        {icon}
        <div>
          <p className={'font-medium ' + heading}>{title}</p>
          <div className="text-sm text-ink-faint">{text}</div>
        </div>
      </div>
      {control}
    </div>
  );
}

// A row whose control is a switch, named like the row.
export function ToggleRow({
  icon,
  title,
  text,
  on,
  onColor,
  onClick,
}: {
  icon: ReactNode;
  title: string;
  text: ReactNode;
  on: boolean;
  onColor: string;
  onClick: () => void;
}) {
  return (
    <SettingRow
      icon={icon}
      title={title}
      text={text}
      control={
        <button
          type="button"
          role="switch"
          aria-checked={on}
          aria-label={title}
          onClick={onClick}
          className={
            'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors duration-200 ' +
            (on ? onColor : 'bg-gray-300 dark:bg-gray-600')
          }
        >
          <span
            className={
              'inline-block h-4 w-4 transform rounded-full bg-white transition-transform duration-200 ' +
              (on ? 'translate-x-6' : 'translate-x-1')
            }
          />
        </button>
      }
    />
  );
}

// The filled button at the end of a row; `colours` gives its background,
// hover and text.
export function RowButton({
  colours,
  onClick,
  children,
}: {
  colours: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <motion.button
      type="button"
      {...press}
      onClick={onClick}
      className={'px-4 py-2 rounded-lg font-medium transition-colors duration-200 ' + colours}
    >
      {children}
    </motion.button>
  );
}

export function StatusBadge({ text }: { text: string }) {
  return (
    <span className="px-3 py-1 rounded-full text-xs font-medium bg-green-100 text-green-700 dark:bg-green-600/20 dark:text-green-300">
      {text}
    </span>
  );
}
