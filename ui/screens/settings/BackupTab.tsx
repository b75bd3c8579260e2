import { motion } from 'framer-motion';
import { Database, TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import { BackupPasswordField } from '../../components/BackupPasswordField';
import {
  BackupActionLabel,
  BackupInfoNotice,
  ImportantNotesNotice,
  backupActionClass,
  type BackupAction,
} from '../../components/BackupNotices';
import type { BackupForms, BackupForm } from '../../hooks/useBackupForms';
import { handleExport, handleImport } from '../../lib/backupFlows';
import { useVaultStore } from '../../stores/vaultStore';
import { heading } from './SettingsParts';

const fieldClass = (focus: string) =>
  'w-full px-4 py-3 pr-12 rounded-xl border transition-colors focus:outline-none focus:ring-2 ' +
  focus +
  ' focus:border-transparent backdrop-blur-sm ' +
  'bg-white/30 border-white/40 text-gray-800 placeholder-gray-600 shadow-sm ' +
  'dark:bg-white/10 dark:border-white/20 dark:text-white dark:placeholder-white/60 dark:shadow-none';
const eye =
  'text-gray-600 hover:text-gray-800 hover:bg-white/20 dark:text-gray-400 dark:hover:text-white dark:hover:bg-white/10';

function BackupSection({
  title,
  text,
  form,
  placeholder,
  focus,
  hint,
  children,
}: {
  title: string;
  text: string;
  form: BackupForm;
  placeholder: string;
  focus: string;
  hint: string;
  children: ReactNode;
}) {
  return (
    <div className="space-y-4">
      <h3 className="text-lg font-semibold text-ink">{title}</h3>
      <p className="text-sm text-ink-soft">{text}</p>
      <div className="space-y-2">
        <label className="block text-sm font-medium text-ink-soft">Backup Password</label>
        <BackupPasswordField form={form} placeholder={placeholder} inputClassName={fieldClass(focus)} eyeClassName={eye} />
        <p className="text-xs text-ink-muted">{hint}</p>
      </div>
      {children}
    </div>
  );
}

// The forms belong to the settings page, so typed passwords outlive a
// visit to another tab.
export function BackupTab({ forms }: { forms: BackupForms }) {
  const stats = useVaultStore((s) => s.stats);
  const { exporting, importing, busy } = forms;

  const backupButton = (action: BackupAction, working: boolean, onClick: () => void) => (
    <motion.button
      type="button"
      whileHover={{ scale: 1.02 }}
      whileTap={{ scale: 0.98 }}
      disabled={busy}
      onClick={onClick}
      className={backupActionClass(action)}
    >
      <BackupActionLabel action={action} working={working} />
    </motion.button>
  );

  return (
    <div className="space-y-6">
      <h2 className={'text-xl font-semibold ' + heading}>Backup &amp; Restore</h2>
      <BackupInfoNotice icon={Database} totalItems={stats?.total_items} />
      <BackupSection
        title="Export Vault"
        text="Create a backup file containing all your vault data. This file can be used to restore your vault on another device."
        form={exporting}
        placeholder="Enter password to encrypt backup"
        focus="focus:ring-green-500"
        hint="This password will be required to decrypt the backup file on another device."
      >
        {backupButton('export', exporting.working, () =>
          handleExport({
            password: exporting.password,
            setBusy: exporting.setWorking,
            onSuccess: () => exporting.setPassword(''),
          }),
        )}
      </BackupSection>
      <BackupSection
        title="Import Vault"
        text="Restore your vault from a previously exported backup file. This will add the imported items to your current vault."
        form={importing}
        placeholder="Enter password to decrypt backup"
        focus="focus:ring-blue-500"
        hint="Enter the password that was used to encrypt the backup file."
      >
        {backupButton('import', importing.working, () =>
          handleImport({
            password: importing.password,
            setBusy: importing.setWorking,
            onSuccess: () => importing.setPassword(''),
          }),
        )}
      </BackupSection>
      <ImportantNotesNotice icon={TriangleAlert} />
    </div>
  );
}
