import { Eye, EyeOff } from 'lucide-react';
import type { InputHTMLAttributes } from 'react';

// For boxes that are not a login's password: keeps the web view and
// password managers from offering to fill or save them.
export const noAutofill = { autoComplete: 'off', spellCheck: false, 'data-form-type': 'other' } as const;

interface SecretInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'value' | 'onChange'> {
  value: string;
  onChange: (value: string) => void;
  shown: boolean;
  onToggleShown: () => void;
  // What the show/hide button says to a screen reader in each state.
  toggleLabels: { show: string; hide: string };
  toggleClassName: string;
  toggleDisabled?: boolean;
  eyeSize: number;
}

// A password box with its own show/hide button; further input attributes
// go to the box as given.
export function SecretInput({
  value,
  onChange,
  shown,
  onToggleShown,
  toggleLabels,
  toggleClassName,
  toggleDisabled,
  eyeSize,
  ...inputProps
}: SecretInputProps) {
  return (
    <div className="relative">
      <input
        {...inputProps}
        type={shown ? 'text' : 'password'}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
      <button
        type="button"
        onClick={onToggleShown}
        disabled={toggleDisabled}
        aria-label={shown ? toggleLabels.hide : toggleLabels.show}
        className={toggleClassName}
      >
        {shown ? <EyeOff size={eyeSize} /> : <Eye size={eyeSize} />}
      </button>
    </div>
  );
}
