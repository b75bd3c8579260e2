import { File, FileText, Key, type LucideIcon } from 'lucide-react';

// Each item type keeps one colour and one icon on every screen; totals and
// types this interface does not know fall back to blue.
export const TOTAL_COLOR = 'from-blue-500 to-cyan-500';

const presentation: Record<string, { icon: LucideIcon; color: string }> = {
  Note: { icon: FileText, color: 'from-green-500 to-emerald-500' },
  Password: { icon: Key, color: 'from-purple-500 to-violet-500' },
  Document: { icon: File, color: 'from-orange-500 to-red-500' },
};

// The reply's type text is compared as received: "note" is not a Note.
export function getItemIcon(itemType: string): LucideIcon {
  return Object.hasOwn(presentation, itemType) ? presentation[itemType].icon : FileText;
}

export function getItemColor(itemType: string): string {
  return Object.hasOwn(presentation, itemType) ? presentation[itemType].color : TOTAL_COLOR;
}
