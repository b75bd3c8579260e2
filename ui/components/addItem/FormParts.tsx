import type { ChangeEvent, ReactNode } from 'react';
import { dialogStyles } from '../../lib/dialogStyles';
import { useNotificationStore } from '../../stores/notificationStore';

// What the three creation forms share: their fields, a labelled row, the
// Cancel / submit footer and the notifications they raise.

export const inputClass =
  'w-full px-4 py-3 rounded-xl transition-colors focus:outline-none focus:ring-2 focus:ring-purple-500 ' +
  'placeholder-ink-muted ' +
  dialogStyles.field;
export const textAreaClass = inputClass + ' resize-none';

// Optional fields go out trimmed, and not at all when nothing is left.
export const optional = (text: string) => text.trim() || undefined;

export function FormField({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <label className={dialogStyles.label}>{label}</label>
      {children}
    </div>
  );
}

interface TextBoxProps {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}

// What a one-line box and a note area take alike: the text, its placeholder
// and the change handler.
function boxProps({ placeholder, value, onChange }: Omit<TextBoxProps, 'label'>) {
  return {
    placeholder,
    value,
    onChange: (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => onChange(e.target.value),
  };
}

export function TextField({ label, type = 'text', ...box }: TextBoxProps & { type?: 'text' | 'url' }) {
  return (
    <FormField label={label}>
      <input className={inputClass} type={type} {...boxProps(box)} />
    </FormField>
  );
}

export function TextAreaField({ label, rows, ...box }: TextBoxProps & { rows: number }) {
  return (
    <FormField label={label}>
      <textarea className={textAreaClass} rows={rows} {...boxProps(box)} />
    </FormField>
  );
}

export function FormFooter({
  submitText,
  onSubmit,
  onCancel,
}: {
  submitText: string;
  onSubmit: () => void;
  onCancel: () => void;
}) {
  return (
    <div className="flex justify-end space-x-3">
      <button
        type="button"
        onClick={onCancel}
        className="px-6 py-3 rounded-xl font-medium transition-colors text-ink-soft hover:bg-wash"
      >
        Cancel
      </button>
      <button
        type="button"
        onClick={onSubmit}
        className="px-6 py-3 bg-gradient-to-r from-purple-600 to-blue-600 text-white font-medium rounded-xl hover:from-purple-700 hover:to-blue-700 transition-all duration-200"
      >
        {submitText}
      </button>
    </div>
  );
}

export function useFormNotices() {
  const addNotification = useNotificationStore((s) => s.addNotification);
  return {
    addNotification,
    missing: (message: string) => addNotification({ type: 'error', title: 'Missing fields', message }),
    added: (title: string, heading: string) =>
      addNotification({ type: 'success', title: heading, message: `"${title}" has been added to your vault` }),
  };
}
