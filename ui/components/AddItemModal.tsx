import { File, FileText, Key, X } from 'lucide-react';
import { useState } from 'react';
import { dialogStyles } from '../lib/dialogStyles';
import { DialogFrame } from './DialogFrame';
import { TabButtons } from './TabButtons';
import { DocumentForm } from './addItem/DocumentForm';
import { NoteForm } from './addItem/NoteForm';
import { PasswordForm } from './addItem/PasswordForm';

type Tab = 'note' | 'password' | 'document';

const tabs = [
  { id: 'note', label: 'Secure Note', icon: FileText },
  { id: 'password', label: 'Password', icon: Key },
  { id: 'document', label: 'Document', icon: File },
] as const;

// Each form owns its fields. All three stay mounted and only the chosen one
// shows, so what was typed in one tab is still there on coming back to it.
export function AddItemModal({ onClose }: { onClose: () => void }) {
  const [activeTab, setActiveTab] = useState<Tab>('note');
  const s = dialogStyles;
  return (
    <DialogFrame onClose={onClose} panelClassName={s.widePanel} label="Add New Item">
      <div className={s.header}>
        <h2 className={s.heading}>Add New Item</h2>
        <button type="button" aria-label="Close" onClick={onClose} className={s.iconButton}>
          <X className="w-5 h-5" />
        </button>
      </div>
      <div className="flex border-b border-white/20" role="tablist">
        <TabButtons
          tabs={tabs}
          selected={activeTab}
          onSelect={setActiveTab}
          iconProps={{ className: 'w-5 h-5' }}
          tabClassName={(active) =>
            'flex-1 flex items-center justify-center space-x-2 py-4 transition-colors ' +
            (active
              ? 'text-gray-900 border-b-2 border-purple-500 bg-gray-50 dark:text-white dark:bg-white/5'
              : 'text-ink-muted hover:text-ink hover:bg-sky-200/20 dark:text-gray-300 dark:hover:bg-white/5')
          }
        />
      </div>
      <div className="p-6">
        <div hidden={activeTab !== 'note'}>
          <NoteForm onClose={onClose} />
        </div>
        <div hidden={activeTab !== 'password'}>
          <PasswordForm onClose={onClose} />
        </div>
        <div hidden={activeTab !== 'document'}>
          <DocumentForm onClose={onClose} />
        </div>
      </div>
    </DialogFrame>
  );
}
