import { Calendar, Copy, Download, Eye, EyeOff, File, LoaderCircle, X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useNotificationStore } from '../stores/notificationStore';
import type { DocumentData, NoteData, PasswordData, VaultItem } from '../stores/types';
import { useVaultStore } from '../stores/vaultStore';
import { DialogFrame } from './DialogFrame';
import { dialogStyles } from '../lib/dialogStyles';
import { formatDate, megabytes } from '../lib/formatting';
import { ItemTypeTile } from './ItemTypeTile';

type Payload = NoteData | PasswordData | DocumentData;

// WebKit drops a download name that holds a line break, and the document
// would then open in the window; control characters go over as "_", as the
// download namer replaces the characters a file name cannot hold.
const downloadName = (filename: string) => filename.replace(/\p{Cc}/gu, '_');

// One character per byte, as the platform's Base64 decoder gives it.
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function ItemDetailModal({ item, onClose }: { item: VaultItem | null; onClose: () => void }) {
  const addNotification = useNotificationStore((s) => s.addNotification);
  const [decryptedData, setDecryptedData] = useState<Payload | null>(null);
  const [isDecrypting, setIsDecrypting] = useState(false);
  const [showPassword, setShowPassword] = useState(false);

  const itemId = item?.id;
  const itemType = item?.item_type;
  useEffect(() => {
    if (itemId === undefined) return;
    let live = true;
    const loadDecryptedData = async () => {
      const vault = useVaultStore.getState();
      const decrypt: ((id: string) => Promise<Payload>) | undefined =
        itemType === 'Note'
          ? vault.decryptNoteData
          : itemType === 'Password'
            ? vault.decryptPasswordData
            : itemType === 'Document'
              ? vault.decryptDocumentData
              : undefined;
      setIsDecrypting(true);
      try {
        if (decrypt) {
          const data = await decrypt(itemId);
          if (live) setDecryptedData(data);
        }
      } catch {
        addNotification({
          type: 'error',
          title: 'Failed to load data',
          message: 'Could not decrypt item data',
          duration: 3000,
        });
      } finally {
        if (live) setIsDecrypting(false);
      }
    };
    void loadDecryptedData();
    return () => {
      live = false;
    };
  }, [itemId, itemType, addNotification]);

  if (!item) return null;
  const s = dialogStyles;
  const muted = 'text-ink-muted';

  const copyToClipboard = (text: string, label: string) => {
    // The toast does not wait for the write: clipboard access can hang on a
    // permission prompt, and the text is already on its way.
    void navigator.clipboard?.writeText(text).catch(() => undefined);
    addNotification({
      type: 'success',
      title: 'Copied to clipboard',
      message: `${label} has been copied`,
      duration: 2000,
    });
  };

  const handleDownload = (doc: DocumentData) => {
    try {
      const blob = new Blob([base64ToBytes(doc.file_data)], { type: doc.mime_type });
      const url = URL.createObjectURL(blob);
      const anchor = document.createElement('a');
      anchor.href = url;
      anchor.download = downloadName(doc.filename);
      document.body.appendChild(anchor);
      anchor.click();
      document.body.removeChild(anchor);
      URL.revokeObjectURL(url);
      addNotification({
        type: 'success',
        title: 'Download started',
        message: `Downloading ${doc.filename}`,
        duration: 2000,
      });
    } catch {
      addNotification({
        type: 'error',
        title: 'Download failed',
        message: 'Could not download the file',
        duration: 3000,
      });
    }
  };

  const smallButton = (label: string, onClick: () => void, icon: ReactNode) => (
    <button type="button" aria-label={label} title={label} onClick={onClick} className={s.iconButton}>
      {icon}
    </button>
  );

  const notesSection = (notes: string | null | undefined) =>
    notes ? (
      <div>
        <label className={s.label}>Notes</label>
        <div className={s.valueBox + ' p-3 whitespace-pre-wrap break-words'} data-testid="notes-value">
          {notes}
        </div>
      </div>
    ) : null;

  const renderNote = (note: NoteData) => (
    <div className="space-y-4">
      <div>
        <label className={s.label}>Content</label>
        <div className={s.valueBox + ' p-4'}>
          <pre className="whitespace-pre-wrap font-sans text-sm break-words" data-testid="note-content">
            {note.content || 'No content'}
          </pre>
        </div>
      </div>
      {note.is_markdown && (
        <span
          className={
            'text-xs px-2 py-1 rounded-full inline-block ' +
            'bg-blue-100 text-blue-700 dark:bg-blue-500/20 dark:text-blue-300'
          }
        >
          Markdown formatting enabled
        </span>
      )}
    </div>
  );

  const copyButton = (what: string, text: string) =>
    smallButton(`Copy ${what.toLowerCase()}`, () => copyToClipboard(text, what), <Copy className="w-4 h-4" />);

  const valueRow = (label: string, testId: string, valueClass: string, value: ReactNode, buttons: ReactNode) => (
    <div>
      <label className={s.label}>{label}</label>
      <div className="flex items-center space-x-2">
        <div className={s.valueBox + ' flex-1 p-3 ' + valueClass} data-testid={testId}>
          {value}
        </div>
        {buttons}
      </div>
    </div>
  );

  const renderPassword = (entry: PasswordData) => (
    <div className="space-y-4">
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        {valueRow(
          'Username/Email',
          'username-value',
          'break-all',
          entry.username || 'Not specified',
          copyButton('Username', entry.username || ''),
        )}
        {valueRow(
          'Website',
          'website-value',
          'break-all',
          entry.website || 'Not specified',
          entry.website && copyButton('Website', entry.website),
        )}
      </div>
      {valueRow(
        'Password',
        'password-value',
        'font-mono break-all',
        showPassword ? entry.password || 'No password' : '••••••••',
        <>
          {smallButton(
            showPassword ? 'Hide password' : 'Show password',
            () => setShowPassword((v) => !v),
            showPassword ? <EyeOff className="w-4 h-4" /> : <Eye className="w-4 h-4" />,
          )}
          {copyButton('Password', entry.password || '')}
        </>,
      )}
      {notesSection(entry.notes)}
    </div>
  );

  const renderDocument = (doc: DocumentData) => (
    <div className="space-y-4">
      <div>
        <label className={s.label}>File Information</label>
        <div
          className={
            'p-4 rounded-xl border flex items-center space-x-3 ' + 'bg-sky-200/30 border-glass-edge dark:bg-white/5'
          }
        >
          <File className="w-8 h-8 shrink-0 text-orange-600 dark:text-orange-400" />
          <div className="min-w-0">
            <p className="font-medium break-all text-ink" data-testid="file-name">
              {doc.filename || 'Unknown file'}
            </p>
            <p className={'text-sm ' + muted} data-testid="file-size">
              Size: {doc.file_size ? megabytes(doc.file_size) : 'Unknown'}
            </p>
          </div>
        </div>
      </div>
      {notesSection(doc.notes)}
      <div className="flex justify-end">
        <button
          type="button"
          onClick={() => handleDownload(doc)}
          className="flex items-center space-x-2 px-4 py-2 bg-gradient-to-r from-orange-700 to-red-600 text-white rounded-lg hover:from-orange-800 hover:to-red-700 transition-all duration-200"
        >
          <Download className="w-4 h-4" />
          <span>Download File</span>
        </button>
      </div>
    </div>
  );

  const renderBody = () => {
    if (!decryptedData) return null;
    switch (item.item_type) {
      case 'Note':
        return renderNote(decryptedData as NoteData);
      case 'Password':
        return renderPassword(decryptedData as PasswordData);
      case 'Document':
        return renderDocument(decryptedData as DocumentData);
      default:
        return null;
    }
  };

  return (
    <DialogFrame onClose={onClose} panelClassName={s.widePanel} label={item.title}>
      <div className={s.header}>
        <div className="flex items-center space-x-4 min-w-0">
          <ItemTypeTile itemType={item.item_type} />
          <div className="min-w-0">
            <h2 className={s.heading + ' truncate'}>{item.title}</h2>
            <p className={'text-sm ' + muted}>{item.item_type}</p>
          </div>
        </div>
        {smallButton('Close', onClose, <X className="w-5 h-5" />)}
      </div>
      <div className="p-6">
        <div className="mb-6 flex items-center space-x-4 text-sm">
          <span className={'flex items-center space-x-1 ' + muted}>
            <Calendar className="w-4 h-4" />
            <span>Created: {formatDate(item.created_at)}</span>
          </span>
          <span className={'flex items-center space-x-1 ' + muted}>
            <Calendar className="w-4 h-4" />
            <span>Updated: {formatDate(item.updated_at)}</span>
          </span>
        </div>
        {isDecrypting ? (
          <div className="flex items-center justify-center py-12">
            <LoaderCircle className="w-8 h-8 animate-spin mr-3 text-purple-600 dark:text-purple-400" />
            <span className="text-lg text-ink-soft">Decrypting data...</span>
          </div>
        ) : (
          renderBody()
        )}
      </div>
    </DialogFrame>
  );
}
