import { Download, LoaderCircle, Upload, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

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

// Written out in full so that the stylesheet build finds every class name.
const tones = {
  blue: {
    box: 'bg-blue-50 border border-blue-200 dark:bg-blue-500/10 dark:border-blue-500/20',
    icon: 'text-blue-600 dark:text-blue-400',
    title: 'text-blue-800 dark:text-blue-300',
    body: 'text-blue-700 dark:text-blue-200',
  },
  yellow: {
    box: 'bg-yellow-50 border border-yellow-200 dark:bg-yellow-500/10 dark:border-yellow-500/20',
    icon: 'text-yellow-600 dark:text-yellow-400',
    title: 'text-yellow-800 dark:text-yellow-300',
    body: 'text-yellow-800 dark:text-yellow-200',
  },
} as const;

type Tone = keyof typeof tones;

function Notice({
  tone,
  icon: Icon,
  title,
  children,
}: {
  tone: Tone;
  icon: LucideIcon;
  title: string;
  children: (bodyColour: string) => ReactNode;
}) {
  const colours = tones[tone];
  return (
    <div className={'p-4 rounded-xl ' + colours.box}>
      <div className="flex items-start space-x-3">
        <Icon className={'w-5 h-5 mt-0.5 shrink-0 ' + colours.icon} />
        <div>
          <h3 className={'font-semibold ' + colours.title}>{title}</h3>
          {children(colours.body)}
        </div>
      </div>
    </div>
  );
}

export function BackupInfoNotice({ icon, totalItems }: { icon: LucideIcon; totalItems: number | undefined }) {
  return (
    <Notice tone="blue" icon={icon} title="Vault Backup Information">
      {(colour) => (
        <p className={'text-sm mt-1 ' + colour} data-testid="backup-info">
          {vaultContainsText(totalItems)}
        </p>
      )}
    </Notice>
  );
}

export function ImportantNotesNotice({ icon }: { icon: LucideIcon }) {
  return (
    <Notice tone="yellow" icon={icon} title="Important Notes">
      {(colour) => (
        <ul className={'text-sm mt-1 space-y-1 ' + colour}>
          {importantNotes.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
    </Notice>
  );
}

const actions = {
  export: {
    icon: Download,
    working: 'Exporting...',
    idle: 'Export Vault Backup',
    // White text needs the 700 shades to reach 4.5:1 across the gradient.
    gradient: 'from-green-700 to-emerald-700 hover:from-green-800 hover:to-emerald-800',
  },
  import: {
    icon: Upload,
    working: 'Importing...',
    idle: 'Import Vault Backup',
    gradient: 'from-blue-700 to-cyan-700 hover:from-blue-800 hover:to-cyan-800',
  },
} as const;

export type BackupAction = keyof typeof actions;

export function backupActionClass(action: BackupAction): string {
  return (
    'w-full flex items-center justify-center space-x-3 px-6 py-4 bg-gradient-to-r text-white font-semibold rounded-xl aria-disabled:opacity-50 aria-disabled:cursor-not-allowed ' +
    actions[action].gradient
  );
}

export function BackupActionLabel({ action, working }: { action: BackupAction; working: boolean }) {
  const { icon: Icon, working: workingText, idle } = actions[action];
  return (
    <>
      {working ? <LoaderCircle className="w-5 h-5 animate-spin" /> : <Icon className="w-5 h-5" />}
      <span>{working ? workingText : idle}</span>
    </>
  );
}
