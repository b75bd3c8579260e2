import { getItemColor, getItemIcon } from '../lib/itemTypes';

// The item's type as a coloured tile with its icon, as the list and the detail dialog show it.
export function ItemTypeTile({ itemType }: { itemType: string }) {
  const Icon = getItemIcon(itemType);
  return (
    <div
      className={
        'w-12 h-12 rounded-xl bg-gradient-to-r ' +
        getItemColor(itemType) +
        ' flex items-center justify-center text-white shadow-lg shrink-0'
      }
    >
      <Icon className="w-6 h-6" />
    </div>
  );
}
