import { createElement } from 'react';
import { File, FileText, Key, type LucideIcon } from 'lucide-react';
import { getItemColor, getItemIcon } from '../lib/itemTypes';
import { FileIcon, FileTextIcon, KeyIcon, type PathIcon } from './PathIcons';

// The tile is drawn once per list row: each type's icon in its one-path form.
const drawn = new Map<LucideIcon, PathIcon>([
  [FileText, FileTextIcon],
  [Key, KeyIcon],
  [File, FileIcon],
]);

// The item's type as a coloured tile with its icon, as the list and the detail dialog show it.
export function ItemTypeTile({ itemType }: { itemType: string }) {
  // One of the module's constant icons, picked by type.
  const icon = drawn.get(getItemIcon(itemType)) ?? FileTextIcon;
  return (
    <div
      className={
        'w-12 h-12 rounded-xl bg-gradient-to-r ' +
        getItemColor(itemType) +
        ' flex items-center justify-center text-white shadow-lg shrink-0'
      }
    >
      {createElement(icon, { className: 'w-6 h-6' })}
    </div>
  );
}
