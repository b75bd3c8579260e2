import type { JSX } from 'react';
import { File, FileText, Key, type LucideIcon } from 'lucide-react';
import { getItemColor, getItemIcon } from '../lib/itemTypes';
import { FileIcon, FileTextIcon, KeyIcon } from './PathIcons';

// The tile is drawn once per list row: each type's icon in its one-path
// form, drawn once here for every tile.
const drawn = new Map<LucideIcon, JSX.Element>([
  [FileText, FileTextIcon('w-6 h-6')],
  [Key, KeyIcon('w-6 h-6')],
  [File, FileIcon('w-6 h-6')],
]);

// The item's type as a coloured tile with its icon, as the list and the detail dialog show it.
export function ItemTypeTile({ itemType }: { itemType: string }) {
  return (
    <div
      className={
        'w-12 h-12 rounded-xl bg-gradient-to-r ' +
        getItemColor(itemType) +
        ' flex items-center justify-center text-white shadow-lg shrink-0'
      }
    >
      {drawn.get(getItemIcon(itemType)) ?? drawn.get(FileText)}
    </div>
  );
}
