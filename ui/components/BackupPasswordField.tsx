import { SecretInput, noAutofill } from './SecretInput';

interface BackupPasswordFieldProps {
  value: string;
  onChange: (value: string) => void;
  shown: boolean;
  onToggleShown: () => void;
  placeholder: string;
  inputClassName: string;
  eyeClassName: string;
}

const toggleLabels = { show: 'Show password', hide: 'Hide password' };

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
    <SecretInput
      value={value}
      onChange={onChange}
      shown={shown}
      onToggleShown={onToggleShown}
      toggleLabels={toggleLabels}
      toggleClassName={'absolute right-3 top-1/2 -translate-y-1/2 p-1 rounded-lg ' + eyeClassName}
      eyeSize={16}
      placeholder={placeholder}
      {...noAutofill}
      className={inputClassName}
    />
  );
}
