import { Eye, EyeOff } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef, type InputHTMLAttributes } from 'react';

// For boxes that are not a login's password: keeps the web view and
// password managers from offering to fill or save them.
export const noAutofill = { autoComplete: 'off', spellCheck: false, 'data-form-type': 'other' } as const;

// React copies a controlled box's value into its `value` attribute too, where
// any stylesheet's attribute selectors could read it and send it out. Boxes
// that hold secrets are therefore left uncontrolled, and the owner's value
// is written straight into the box's live value whenever the two differ
// (the owner cleared or filled it); the attribute never holds a secret.
export function useSecretBox(value: string) {
  const box = useRef<HTMLInputElement | null>(null);
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
    if (box.current && box.current.value !== value) box.current.value = value;
  }, [value]);
  // A box that mounts again (its tab shown again) starts from the value.
  return useCallback((node: HTMLInputElement | null) => {
    box.current = node;
    if (node && node.value !== latest.current) node.value = latest.current;
  }, []);
}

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
  const box = useSecretBox(value);
  return (
    <div className="relative">
      <input {...inputProps} ref={box} type={shown ? 'text' : 'password'} onChange={(e) => onChange(e.target.value)} />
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
