import { TriangleAlert, X } from 'lucide-react';
import { DialogFrame } from './DialogFrame';
import { busyButton } from '../lib/busyButton';
import { dialogStyles } from '../lib/dialogStyles';

export type ConfirmType = 'danger' | 'warning' | 'info';

interface ConfirmDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  type?: ConfirmType;
  isLoading?: boolean;
}

// White on the 500 shades stays under 4.5:1; the button starts one shade darker.
const typeStyles: Record<ConfirmType, { icon: string; button: string }> = {
  danger: { icon: 'text-red-500', button: 'bg-red-600 hover:bg-red-700 text-white' },
  warning: { icon: 'text-yellow-500', button: 'bg-yellow-700 hover:bg-yellow-800 text-white' },
  info: { icon: 'text-blue-500', button: 'bg-blue-600 hover:bg-blue-700 text-white' },
};

export function ConfirmDialog({
  isOpen,
  onClose,
  onConfirm,
  title,
  message,
  confirmText = 'Confirm',
  cancelText = 'Cancel',
  type = 'danger',
  isLoading = false,
}: ConfirmDialogProps) {
  if (!isOpen) return null;
  const s = dialogStyles;
  const style = typeStyles[type];
  const busy = isLoading ? ' opacity-50 cursor-not-allowed' : '';
  return (
    <DialogFrame onClose={onClose} panelClassName={s.narrowPanel} label={title}>
      <div className={s.header}>
        <div className="flex items-center space-x-3">
          <div className={'w-10 h-10 rounded-full flex items-center justify-center bg-red-100 dark:bg-red-500/20'}>
            <TriangleAlert className={'w-5 h-5 ' + style.icon} />
          </div>
          <h3 className="text-xl font-bold text-ink">{title}</h3>
        </div>
        <button type="button" aria-label="Close" onClick={onClose} className={s.iconButton}>
          <X className="w-5 h-5" />
        </button>
      </div>
      <div className="p-6">
        <p className="text-sm leading-relaxed text-ink-soft">{message}</p>
      </div>
      <div className="flex items-center justify-end space-x-3 p-6 border-t border-white/20">
        <button
          type="button"
          {...busyButton(isLoading, onClose)}
          className={'px-4 py-2 rounded-lg font-medium transition-colors text-ink-soft hover:bg-wash' + busy}
        >
          {cancelText}
        </button>
        <button
          type="button"
          {...busyButton(isLoading, onConfirm)}
          className={'px-6 py-2 rounded-lg font-medium transition-colors ' + style.button + busy}
        >
          {isLoading ? 'Processing...' : confirmText}
        </button>
      </div>
    </DialogFrame>
  );
}
