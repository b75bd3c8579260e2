import { CircleAlert, FileText, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useVaultStore } from '../stores/vaultStore';
import {
  BackupActionLabel,
  BackupInfoNotice,
  ImportantNotesNotice,
  backupActionClass,
  type BackupAction,
} from './BackupNotices';
import { BackupPasswordField } from './BackupPasswordField';
import { DialogFrame } from './DialogFrame';
import { type BackupFlow, handleExport, handleImport } from '../lib/backupFlows';
import { dialogStyles } from '../lib/dialogStyles';
import { type BackupForm, useBackupForms } from '../hooks/useBackupForms';

export function BackupModal({ onClose }: { onClose: () => void }) {
  const stats = useVaultStore((s) => s.stats);
  const { exporting, importing, busy } = useBackupForms();

  const s = dialogStyles;
  const sectionHeading = 'text-lg font-semibold text-ink';
  const text = 'text-sm text-ink-soft';
  const label = 'block text-sm font-medium text-ink-soft';
  const hint = 'text-xs text-ink-muted';
  const field = (focus: string, shadow: boolean) =>
    'w-full px-4 py-3 pr-12 rounded-xl border transition-colors backdrop-blur-sm focus:outline-none ' +
    focus +
    ' bg-field border-field-edge text-ink placeholder-slate-600 dark:placeholder-white/60' +
    (shadow ? ' shadow-sm dark:shadow-none' : '');
  const eye = 'text-slate-600 hover:text-slate-800 hover:bg-sky-200/20 dark:text-gray-400 dark:hover:text-white dark:hover:bg-white/10';
  const actionButton = (action: BackupAction, form: BackupForm, run: (flow: BackupFlow) => Promise<void>) => (
    <button
      type="button"
      disabled={busy}
      onClick={() => run({ password: form.password, setBusy: form.setWorking, onSuccess: onClose })}
      className={backupActionClass(action)}
    >
      <BackupActionLabel action={action} working={form.working} />
    </button>
  );

  const section = (
    title: string,
    description: string,
    form: BackupForm,
    placeholder: string,
    inputClassName: string,
    hintText: string,
    button: ReactNode,
  ) => (
    <div className="space-y-4">
      <h3 className={sectionHeading}>{title}</h3>
      <p className={text}>{description}</p>
      <div className="space-y-2">
        <label className={label}>Backup Password</label>
        <BackupPasswordField
          form={form}
          placeholder={placeholder}
          inputClassName={inputClassName}
          eyeClassName={eye}
        />
        <p className={hint}>{hintText}</p>
      </div>
      {button}
    </div>
  );

  return (
    <DialogFrame
      onClose={onClose}
      label="Backup & Restore"
      panelClassName={'w-full max-w-2xl max-h-[90vh] flex flex-col ' + s.panel}
    >
      <div className={s.header}>
        <h2 className={s.heading}>Backup &amp; Restore</h2>
        <button type="button" aria-label="Close" onClick={onClose} className={s.iconButton}>
          <X size={20} />
        </button>
      </div>
      <div className="flex-1 overflow-y-auto p-6 space-y-6">
        <BackupInfoNotice icon={FileText} totalItems={stats?.total_items} />

        {section(
          'Export Vault',
          'Create a backup file containing all your vault data. This file can be used to restore your vault on another device.',
          exporting,
          'Enter password to encrypt backup',
          field('focus:ring-2 focus:ring-green-500 focus:border-transparent', true),
          'This password will be required to decrypt the backup file.',
          actionButton('export', exporting, handleExport),
        )}

        {section(
          'Import Vault',
          'Restore your vault from a previously exported backup file. This will add the imported items to your current vault.',
          importing,
          'Enter password to decrypt backup',
          field('focus:ring-2 focus:ring-blue-500 focus:border-transparent', false),
          'Enter the password that was used to encrypt the backup file.',
          actionButton('import', importing, handleImport),
        )}

        <ImportantNotesNotice icon={CircleAlert} />
      </div>
    </DialogFrame>
  );
}
