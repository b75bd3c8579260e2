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
    box: ['bg-blue-500/10 border border-blue-500/20', 'bg-blue-50 border border-blue-200'],
    icon: ['text-blue-400', 'text-blue-600'],
    title: ['text-blue-300', 'text-blue-800'],
    body: ['text-blue-200', 'text-blue-600'],
  },
  yellow: {
    box: ['bg-yellow-500/10 border border-yellow-500/20', 'bg-yellow-50 border border-yellow-200'],
    icon: ['text-yellow-400', 'text-yellow-600'],
    title: ['text-yellow-300', 'text-yellow-800'],
    body: ['text-yellow-200', 'text-yellow-600'],
  },
} as const;

type Tone = keyof typeof tones;

function Notice({
  tone,
  icon: Icon,
  title,
  isDark,
  children,
}: {
  tone: Tone;
  icon: LucideIcon;
  title: string;
  isDark: boolean;
  children: (bodyColour: string) => ReactNode;
}) {
  const pick = (pair: readonly [string, string]) => (isDark ? pair[0] : pair[1]);
  const colours = tones[tone];
  return (
    <div className={'p-4 rounded-xl ' + pick(colours.box)}>
      <div className="flex items-start space-x-3">
        <Icon className={'w-5 h-5 mt-0.5 shrink-0 ' + pick(colours.icon)} />
        <div>
          <h3 className={'font-semibold ' + pick(colours.title)}>{title}</h3>
          {children(pick(colours.body))}
        </div>
      </div>
    </div>
  );
}

export function BackupInfoNotice({
  icon,
  isDark,
  totalItems,
}: {
  icon: LucideIcon;
  isDark: boolean;
  totalItems: number | undefined;
}) {
  return (
    <Notice tone="blue" icon={icon} title="Vault Backup Information" isDark={isDark}>
      {(colour) => (
        <p className={'text-sm mt-1 ' + colour} data-testid="backup-info">
          {vaultContainsText(totalItems)}
        </p>
      )}
    </Notice>
  );
}

export function ImportantNotesNotice({ icon, isDark }: { icon: LucideIcon; isDark: boolean }) {
  return (
    <Notice tone="yellow" icon={icon} title="Important Notes" isDark={isDark}>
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
    gradient: 'from-green-500 to-emerald-500 hover:from-green-600 hover:to-emerald-600',
  },
  import: {
    icon: Upload,
    working: 'Importing...',
    idle: 'Import Vault Backup',
    gradient: 'from-blue-500 to-cyan-500 hover:from-blue-600 hover:to-cyan-600',
  },
} as const;

export type BackupAction = keyof typeof actions;

export function backupActionClass(action: BackupAction): string {
  return (
    'w-full flex items-center justify-center space-x-3 px-6 py-4 bg-gradient-to-r text-white font-semibold rounded-xl disabled:opacity-50 disabled:cursor-not-allowed ' +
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
