import type { JSX } from 'react';

// The icons drawn in every list row, each as one path: the same strokes as
// the icon set's own glyphs (its rectangles, lines and circles written as
// path commands), so that a row carries two nodes per icon instead of up to
// six. With a thousand rows, the style and layout of those nodes were half
// the time the list took to appear.
//
// Each is a function that draws the icon's element once, for a caller to
// keep and place in every row: a row then builds no icon of its own. The
// stroke comes from the stylesheet's `stroke-icon` class rather than from
// five attributes on every copy.
export type PathIcon = (className: string) => JSX.Element;

function pathIcon(name: string, d: string): PathIcon {
  return (className) => (
    <svg viewBox="0 0 24 24" aria-hidden="true" className={`stroke-icon lucide lucide-${name} ${className}`}>
      <path d={d} />
    </svg>
  );
}

const page = 'M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7ZM14 2v4a2 2 0 0 0 2 2h4';

export const FileIcon = pathIcon('file', page);
export const FileTextIcon = pathIcon('file-text', page + 'M10 9H8M16 13H8M16 17H8');
export const KeyIcon = pathIcon(
  'key',
  'M15.5 7.5l2.3 2.3a1 1 0 0 0 1.4 0l2.1-2.1a1 1 0 0 0 0-1.4L19 4M21 2l-9.6 9.6' +
    'M13 15.5a5.5 5.5 0 1 1-11 0a5.5 5.5 0 1 1 11 0Z',
);
export const CalendarIcon = pathIcon(
  'calendar',
  'M8 2v4M16 2v4M5 4h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2ZM3 10h18',
);
export const SquarePenIcon = pathIcon(
  'square-pen',
  'M12 3H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2v-7' +
    'M18.375 2.625a1 1 0 0 1 3 3l-9.013 9.014a2 2 0 0 1-.853.505l-2.873.84a.5.5 0 0 1-.62-.62l.84-2.873a2 2 0 0 1 .506-.852z',
);
export const Trash2Icon = pathIcon(
  'trash-2',
  'M10 11v6M14 11v6M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2',
);
