import { CircleAlert, FileText, X } from 'lucide-react';
import { useVaultStore } from '../stores/vaultStore';
import { BackupInfoNotice, ImportantNotesNotice } from './BackupNotices';
import { BackupSection } from './BackupSection';
import { DialogFrame } from './DialogFrame';
import { dialogStyles } from '../lib/dialogStyles';
import { useBackupForms } from '../hooks/useBackupForms';

export function BackupModal({ onClose }: { onClose: () => void }) {
  const stats = useVaultStore((s) => s.stats);
  const { exporting, importing, busy } = useBackupForms();

  const s = dialogStyles;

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
      <div className="flex-1 overflow-y-auto scroll-py-2 p-6 space-y-6">
        <BackupInfoNotice icon={FileText} totalItems={stats?.total_items} />

        <BackupSection action="export" form={exporting} busy={busy} onSuccess={onClose} />
        <BackupSection action="import" form={importing} busy={busy} lifted={false} onSuccess={onClose} />

        <ImportantNotesNotice icon={CircleAlert} />
      </div>
    </DialogFrame>
  );
}
