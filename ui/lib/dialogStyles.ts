// Classes shared by the item dialogs (confirmation, detail, creation); the
// role colours and `dark:` variants carry both themes.
const panel = 'rounded-2xl backdrop-blur-xl border shadow-2xl bg-sheet border-glass-edge';

export const dialogStyles = {
  backdrop: 'fixed inset-0 bg-black/50 backdrop-blur-sm z-50 flex items-center justify-center p-4',
  // A control scrolled into view keeps its focus ring clear of the edges.
  widePanel: 'w-full max-w-2xl max-h-[90vh] overflow-y-auto scroll-py-2 ' + panel,
  narrowPanel: 'w-full max-w-md ' + panel,
  panel,
  header: 'flex items-center justify-between p-6 border-b border-white/20',
  heading: 'text-2xl font-bold text-ink',
  iconButton: 'p-2 rounded-lg transition-colors text-ink-muted hover:bg-wash hover:text-ink',
  label: 'block text-sm font-medium mb-2 text-ink-soft',
  valueBox: 'rounded-xl border bg-well border-glass-edge text-ink',
  // A text field on glass; its focus ring is the caller's.
  field: 'border bg-field border-field-edge text-ink shadow-sm dark:shadow-none',
} as const;
