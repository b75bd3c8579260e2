// Classes shared by the item dialogs (confirmation, detail, creation), dark
// first and light second.
export function dialogStyles(isDark: boolean) {
  return {
    backdrop: 'fixed inset-0 bg-black/50 backdrop-blur-sm z-50 flex items-center justify-center p-4',
    widePanel:
      'w-full max-w-2xl max-h-[90vh] overflow-y-auto rounded-2xl backdrop-blur-xl border shadow-2xl ' +
      (isDark ? 'bg-white/10 border-white/20' : 'bg-sky-200/30 border-sky-300/50'),
    narrowPanel:
      'w-full max-w-md rounded-2xl backdrop-blur-xl border shadow-2xl ' +
      (isDark ? 'bg-white/10 border-white/20' : 'bg-sky-200/30 border-sky-300/50'),
    header: 'flex items-center justify-between p-6 border-b border-white/20',
    heading: 'text-2xl font-bold ' + (isDark ? 'text-white' : 'text-slate-800'),
    iconButton:
      'p-2 rounded-lg transition-colors ' +
      (isDark ? 'text-gray-400 hover:bg-white/10 hover:text-white' : 'text-white/80 hover:bg-sky-200/20 hover:text-slate-800'),
    label: 'block text-sm font-medium mb-2 ' + (isDark ? 'text-gray-300' : 'text-white/95'),
    valueBox:
      'rounded-xl border ' +
      (isDark ? 'bg-white/5 border-white/20 text-white' : 'bg-sky-200/30 border-sky-300/50 text-slate-800'),
  };
}
