import { Eye, EyeOff } from 'lucide-react';

interface BackupPasswordFieldProps {
  value: string;
  onChange: (value: string) => void;
  shown: boolean;
  onToggleShown: () => void;
  placeholder: string;
  inputClassName: string;
  eyeClassName: string;
}

// A backup password box with its own show/hide button. Password managers
// are asked to keep out: this is not the vault's master password.
export function BackupPasswordField({
  value,
  onChange,
  shown,
  onToggleShown,
  placeholder,
  inputClassName,
  eyeClassName,
}: BackupPasswordFieldProps) {
  return (
    <div className="relative">
      <input
        type={shown ? 'text' : 'password'}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        placeholder={placeholder}
        autoComplete="off"
        spellCheck={false}
        data-form-type="other"
        className={inputClassName}
      />
      <button
        type="button"
        aria-label={shown ? 'Hide password' : 'Show password'}
        onClick={onToggleShown}
        className={'absolute right-3 top-1/2 -translate-y-1/2 p-1 rounded-lg ' + eyeClassName}
      >
        {shown ? <EyeOff size={16} /> : <Eye size={16} />}
      </button>
    </div>
  );
}
