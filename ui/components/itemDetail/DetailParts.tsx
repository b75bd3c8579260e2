import { Copy } from 'lucide-react';
import type { ReactNode } from 'react';
import { dialogStyles as s } from '../../lib/dialogStyles';
import { useNotificationStore } from '../../stores/notificationStore';

// The pieces the payload views share: a small icon button, a copy button,
// a labelled value with its buttons, and the optional notes.

export function SmallButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" aria-label={label} title={label} onClick={onClick} className={s.iconButton}>
      {children}
    </button>
  );
}

export function CopyButton({ what, text }: { what: string; text: string }) {
  const addNotification = useNotificationStore((st) => st.addNotification);
  const copy = () => {
    // The toast does not wait for the write: clipboard access can hang on a
    // permission prompt, and the text is already on its way.
    void navigator.clipboard?.writeText(text).catch(() => undefined);
    addNotification({
      type: 'success',
      title: 'Copied to clipboard',
      message: `${what} has been copied`,
      duration: 2000,
    });
  };
  return (
    <SmallButton label={`Copy ${what.toLowerCase()}`} onClick={copy}>
      <Copy className="w-4 h-4" />
    </SmallButton>
  );
}

export function ValueRow({
  label,
  testId,
  valueClass,
  value,
  buttons,
}: {
  label: string;
  testId: string;
  valueClass: string;
  value: ReactNode;
  buttons: ReactNode;
}) {
  return (
    <div>
      <label className={s.label}>{label}</label>
      <div className="flex items-center space-x-2">
        <div className={s.valueBox + ' flex-1 p-3 ' + valueClass} data-testid={testId}>
          {value}
        </div>
        {buttons}
      </div>
    </div>
  );
}

export function NotesSection({ notes }: { notes: string | null | undefined }) {
  if (!notes) return null;
  return (
    <div>
      <label className={s.label}>Notes</label>
      <div className={s.valueBox + ' p-3 whitespace-pre-wrap break-words'} data-testid="notes-value">
        {notes}
      </div>
    </div>
  );
}
