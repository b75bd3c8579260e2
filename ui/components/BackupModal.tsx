import { CircleAlert, Download, FileText, LoaderCircle, Upload, X } from 'lucide-react';
import { useState } from 'react';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';
import { BackupPasswordField } from './BackupPasswordField';
import { DialogFrame } from './DialogFrame';
import { handleExport, handleImport } from './backupFlows';
import { dialogStyles } from './dialogStyles';

export const importantNotes = [
  '• Backup files are encrypted with a separate backup password',
  '• Remember your backup password - it cannot be recovered if forgotten',
  '• Keep your backup files and passwords in a secure location',
  '• Importing will add items to your existing vault (not replace)',
  '• Always test your backups before deleting the original vault',
];

export function vaultContainsText(total: number | undefined): string {
  return `Your vault contains ${total || 0} items. Backups are encrypted and include all your notes, passwords, and documents.`;
}

export function BackupModal({ onClose }: { onClose: () => void }) {
  const isDark = useThemeStore((s) => s.isDark);
  const stats = useVaultStore((s) => s.stats);
  const [isExporting, setIsExporting] = useState(false);
  const [isImporting, setIsImporting] = useState(false);
  const [exportPassword, setExportPassword] = useState('');
  const [importPassword, setImportPassword] = useState('');
  const [showExportPassword, setShowExportPassword] = useState(false);
  const [showImportPassword, setShowImportPassword] = useState(false);

  const s = dialogStyles(isDark);
  const busy = isExporting || isImporting;
  const sectionHeading = 'text-lg font-semibold ' + (isDark ? 'text-white' : 'text-slate-800');
  const text = 'text-sm ' + (isDark ? 'text-gray-300' : 'text-white/90');
  const label = 'block text-sm font-medium ' + (isDark ? 'text-gray-300' : 'text-white/95');
  const hint = 'text-xs ' + (isDark ? 'text-gray-400' : 'text-white/80');
  const field = (focus: string, shadow: boolean) =>
    'w-full px-4 py-3 pr-12 rounded-xl border transition-colors backdrop-blur-sm focus:outline-none ' +
    focus +
    ' ' +
    (isDark
      ? 'bg-white/10 border-white/20 text-white placeholder-white/60'
      : 'bg-sky-200/30 border-sky-300/50 text-slate-800 placeholder-slate-600' + (shadow ? ' shadow-sm' : ''));
  const eye = isDark
    ? 'text-gray-400 hover:text-white hover:bg-white/10'
    : 'text-slate-600 hover:text-slate-800 hover:bg-sky-200/20';
  const action =
    'w-full flex items-center justify-center space-x-3 px-6 py-4 bg-gradient-to-r text-white font-semibold rounded-xl disabled:opacity-50 disabled:cursor-not-allowed ';

  return (
    <DialogFrame
      onClose={onClose}
      label="Backup & Restore"
      panelClassName={
        'w-full max-w-2xl max-h-[90vh] rounded-2xl backdrop-blur-xl border shadow-2xl flex flex-col ' +
        (isDark ? 'bg-white/10 border-white/20' : 'bg-sky-200/30 border-sky-300/50')
      }
    >
      <div className={s.header}>
        <h2 className={s.heading}>Backup &amp; Restore</h2>
        <button type="button" aria-label="Close" onClick={onClose} className={s.iconButton}>
          <X size={20} />
        </button>
      </div>
      <div className="flex-1 overflow-y-auto p-6 space-y-6">
        <div
          className={
            'p-4 rounded-xl ' + (isDark ? 'bg-blue-500/10 border border-blue-500/20' : 'bg-blue-50 border border-blue-200')
          }
        >
          <div className="flex items-start space-x-3">
            <FileText className={'w-5 h-5 mt-0.5 shrink-0 ' + (isDark ? 'text-blue-400' : 'text-blue-600')} />
            <div>
              <h3 className={'font-semibold ' + (isDark ? 'text-blue-300' : 'text-blue-800')}>Vault Backup Information</h3>
              <p className={'text-sm mt-1 ' + (isDark ? 'text-blue-200' : 'text-blue-600')} data-testid="backup-info">
                {vaultContainsText(stats?.total_items)}
              </p>
            </div>
          </div>
        </div>

        <div className="space-y-4">
          <h3 className={sectionHeading}>Export Vault</h3>
          <p className={text}>
            Create a backup file containing all your vault data. This file can be used to restore your vault on another
            device.
          </p>
          <div className="space-y-2">
            <label className={label}>Backup Password</label>
            <BackupPasswordField
              value={exportPassword}
              onChange={setExportPassword}
              shown={showExportPassword}
              onToggleShown={() => setShowExportPassword((v) => !v)}
              placeholder="Enter password to encrypt backup"
              inputClassName={field('focus:ring-2 focus:ring-green-500 focus:border-transparent', true)}
              eyeClassName={eye}
            />
            <p className={hint}>This password will be required to decrypt the backup file.</p>
          </div>
          <button
            type="button"
            disabled={busy}
            onClick={() =>
              handleExport({ password: exportPassword, setBusy: setIsExporting, onSuccess: onClose })
            }
            className={action + 'from-green-500 to-emerald-500 hover:from-green-600 hover:to-emerald-600'}
          >
            {isExporting ? <LoaderCircle className="w-5 h-5 animate-spin" /> : <Download className="w-5 h-5" />}
            <span>{isExporting ? 'Exporting...' : 'Export Vault Backup'}</span>
          </button>
        </div>

        <div className="space-y-4">
          <h3 className={sectionHeading}>Import Vault</h3>
          <p className={text}>
            Restore your vault from a previously exported backup file. This will add the imported items to your current
            vault.
          </p>
          <div className="space-y-2">
            <label className={label}>Backup Password</label>
            <BackupPasswordField
              value={importPassword}
              onChange={setImportPassword}
              shown={showImportPassword}
              onToggleShown={() => setShowImportPassword((v) => !v)}
              placeholder="Enter password to decrypt backup"
              inputClassName={field('focus:ring-2 focus:ring-blue-500 focus:border-transparent', false)}
              eyeClassName={eye}
            />
            <p className={hint}>Enter the password that was used to encrypt the backup file.</p>
          </div>
          <button
            type="button"
            disabled={busy}
            onClick={() =>
              handleImport({ password: importPassword, setBusy: setIsImporting, onSuccess: onClose })
            }
            className={action + 'from-blue-500 to-cyan-500 hover:from-blue-600 hover:to-cyan-600'}
          >
            {isImporting ? <LoaderCircle className="w-5 h-5 animate-spin" /> : <Upload className="w-5 h-5" />}
            <span>{isImporting ? 'Importing...' : 'Import Vault Backup'}</span>
          </button>
        </div>

        <div
          className={
            'p-4 rounded-xl ' +
            (isDark ? 'bg-yellow-500/10 border border-yellow-500/20' : 'bg-yellow-50 border border-yellow-200')
          }
        >
          <div className="flex items-start space-x-3">
            <CircleAlert className={'w-5 h-5 mt-0.5 shrink-0 ' + (isDark ? 'text-yellow-400' : 'text-yellow-600')} />
            <div>
              <h3 className={'font-semibold ' + (isDark ? 'text-yellow-300' : 'text-yellow-800')}>Important Notes</h3>
              <ul className={'text-sm mt-1 space-y-1 ' + (isDark ? 'text-yellow-200' : 'text-yellow-600')}>
                {importantNotes.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            </div>
          </div>
        </div>
      </div>
    </DialogFrame>
  );
}
