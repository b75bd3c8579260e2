import { SecretInput, noAutofill } from './SecretInput';
import type { BackupForm } from '../hooks/useBackupForms';

interface BackupPasswordFieldProps {
  form: BackupForm;
  placeholder: string;
  inputClassName: string;
  eyeClassName: string;
}

const toggleLabels = { show: 'Show password', hide: 'Hide password' };

// A backup password box with its own show/hide button. Password managers
// are asked to keep out: this is not the vault's master password.
export function BackupPasswordField({ form, placeholder, inputClassName, eyeClassName }: BackupPasswordFieldProps) {
  return (
    <SecretInput
      value={form.password}
      onChange={form.setPassword}
      shown={form.shown}
      onToggleShown={form.toggleShown}
      toggleLabels={toggleLabels}
      toggleClassName={'absolute right-3 top-1/2 -translate-y-1/2 p-1 rounded-lg ' + eyeClassName}
      eyeSize={16}
      placeholder={placeholder}
      {...noAutofill}
      className={inputClassName}
    />
  );
}
