import { Database, TriangleAlert } from 'lucide-react';
import { BackupInfoNotice, ImportantNotesNotice } from '../../components/BackupNotices';
import { BackupSection } from '../../components/BackupSection';
import type { BackupForms } from '../../hooks/useBackupForms';
import { useVaultStore } from '../../stores/vaultStore';
import { heading } from './SettingsParts';

const press = { whileHover: { scale: 1.02 }, whileTap: { scale: 0.98 } };

// The forms belong to the settings page, so typed passwords outlive a
// visit to another tab.
export function BackupTab({ forms }: { forms: BackupForms }) {
  const stats = useVaultStore((s) => s.stats);
  const { exporting, importing, busy } = forms;

  return (
    <div className="space-y-6">
      <h2 className={'text-xl font-semibold ' + heading}>Backup &amp; Restore</h2>
      <BackupInfoNotice icon={Database} totalItems={stats?.total_items} />
      <BackupSection
        action="export"
        form={exporting}
        busy={busy}
        hint="This password will be required to decrypt the backup file on another device."
        onSuccess={() => exporting.setPassword('')}
        press={press}
      />
      <BackupSection
        action="import"
        form={importing}
        busy={busy}
        onSuccess={() => importing.setPassword('')}
        press={press}
      />
      <ImportantNotesNotice icon={TriangleAlert} />
    </div>
  );
}
