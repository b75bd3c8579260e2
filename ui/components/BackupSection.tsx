import { motion } from 'framer-motion';
import { BackupActionLabel, backupActionClass, type BackupAction } from './BackupNotices';
import { BackupPasswordField } from './BackupPasswordField';
import type { BackupForm } from '../hooks/useBackupForms';
import { handleExport, handleImport } from '../lib/backupFlows';
import { busyButton } from '../lib/busyButton';

const sections = {
  export: {
    title: 'Export Vault',
    text: 'Create a backup file containing all your vault data. This file can be used to restore your vault on another device.',
    placeholder: 'Enter password to encrypt backup',
    focus: 'focus:ring-green-500',
    hint: 'This password will be required to decrypt the backup file.',
    run: handleExport,
  },
  import: {
    title: 'Import Vault',
    text: 'Restore your vault from a previously exported backup file. This will add the imported items to your current vault.',
    placeholder: 'Enter password to decrypt backup',
    focus: 'focus:ring-blue-500',
    hint: 'Enter the password that was used to encrypt the backup file.',
    run: handleImport,
  },
} as const;

const field =
  'w-full px-4 py-3 pr-12 rounded-xl border transition-colors backdrop-blur-sm focus:outline-none focus:ring-2 ' +
  'focus:border-transparent bg-field border-field-edge text-ink placeholder-slate-600 dark:placeholder-white/60 ';
// The light theme's lift under a field.
const lift = 'shadow-sm dark:shadow-none ';
const eye = 'text-slate-600 hover:text-slate-800 hover:bg-wash dark:text-gray-400 dark:hover:text-white';

interface BackupSectionProps {
  action: BackupAction;
  form: BackupForm;
  // While either half of the screen runs, both buttons wait.
  busy: boolean;
  // In place of the section's own hint.
  hint?: string;
  // How a success ends: the settings tab empties the field, the dialog closes.
  onSuccess: () => void;
  // Whether the field lifts off the glass in the light theme (the dialog's
  // import field lies flat).
  lifted?: boolean;
  // The settings page's buttons grow under the pointer; the dialog's stay still.
  press?: { whileHover: { scale: number }; whileTap: { scale: number } };
}

// One half of a backup screen: its heading, the backup password box with its
// hint, and the button that runs the export or the import.
export function BackupSection({ action, form, busy, hint, lifted = true, onSuccess, press }: BackupSectionProps) {
  const { title, text, placeholder, focus, run } = sections[action];
  const hintText = hint ?? sections[action].hint;
  return (
    <div className="space-y-4">
      <h3 className="text-lg font-semibold text-ink">{title}</h3>
      <p className="text-sm text-ink-soft">{text}</p>
      <div className="space-y-2">
        <label className="block text-sm font-medium text-ink-soft">Backup Password</label>
        <BackupPasswordField
          form={form}
          placeholder={placeholder}
          inputClassName={field + (lifted ? lift : '') + focus}
          eyeClassName={eye}
        />
        <p className="text-xs text-ink-muted">{hintText}</p>
      </div>
      <motion.button
        type="button"
        {...press}
        {...busyButton(busy, () => run({ password: form.password, setBusy: form.setWorking, onSuccess }))}
        className={backupActionClass(action)}
      >
        <BackupActionLabel action={action} working={form.working} />
      </motion.button>
    </div>
  );
}
