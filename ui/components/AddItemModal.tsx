import { Eye, EyeOff, File, FileText, Key, RefreshCw, Upload, X } from 'lucide-react';
import { useState, type ChangeEvent, type ReactNode } from 'react';
import { useNotificationStore } from '../stores/notificationStore';
import { useThemeStore } from '../stores/themeStore';
import { useVaultStore } from '../stores/vaultStore';
import { DialogFrame } from './DialogFrame';
import { useSecretBox } from './SecretInput';
import { TabButtons } from './TabButtons';
import { dialogStyles } from './dialogStyles';
import { acceptFilter, checkDocumentFile } from './fileRules';
import { megabytes } from './formatting';

type Tab = 'note' | 'password' | 'document';

const tabs = [
  { id: 'note', label: 'Secure Note', icon: FileText },
  { id: 'password', label: 'Password', icon: Key },
  { id: 'document', label: 'Document', icon: File },
] as const;

// Optional fields go out trimmed, and not at all when nothing is left.
const optional = (text: string) => text.trim() || undefined;

export function AddItemModal({ onClose }: { onClose: () => void }) {
  const isDark = useThemeStore((s) => s.isDark);
  const addNotification = useNotificationStore((s) => s.addNotification);
  const createNote = useVaultStore((s) => s.createNote);
  const createPassword = useVaultStore((s) => s.createPassword);
  const createDocument = useVaultStore((s) => s.createDocument);
  const generatePassword = useVaultStore((s) => s.generatePassword);

  const [activeTab, setActiveTab] = useState<Tab>('note');
  const [showPassword, setShowPassword] = useState(false);
  const [isGenerating, setIsGenerating] = useState(false);
  const [noteTitle, setNoteTitle] = useState('');
  const [noteContent, setNoteContent] = useState('');
  const [passwordTitle, setPasswordTitle] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const passwordBox = useSecretBox(password);
  const [website, setWebsite] = useState('');
  const [passwordNotes, setPasswordNotes] = useState('');
  const [documentTitle, setDocumentTitle] = useState('');
  const [documentNotes, setDocumentNotes] = useState('');
  const [selectedFile, setSelectedFile] = useState<File | null>(null);

  const s = dialogStyles(isDark);
  const input =
    'w-full px-4 py-3 rounded-xl border transition-colors focus:outline-none focus:ring-2 focus:ring-purple-500 ' +
    (isDark
      ? 'bg-white/10 border-white/20 text-white placeholder-gray-400'
      : 'bg-sky-200/30 border-sky-300/50 text-slate-800 placeholder-slate-600 shadow-sm');
  const textArea = input + ' resize-none';

  const missing = (message: string) => addNotification({ type: 'error', title: 'Missing fields', message });
  const added = (title: string, heading: string) =>
    addNotification({ type: 'success', title: heading, message: `"${title}" has been added to your vault` });

  const handleGeneratePassword = async () => {
    setIsGenerating(true);
    try {
      setPassword(await generatePassword(16, true));
      addNotification({ type: 'success', title: 'Password generated', message: 'A secure password has been generated' });
    } catch {
      addNotification({
        type: 'error',
        title: 'Generation failed',
        message: 'Failed to generate password. Please try again.',
      });
    } finally {
      setIsGenerating(false);
    }
  };

  const handleCreateNote = async () => {
    if (!noteTitle.trim() || !noteContent.trim()) return missing('Please fill in both title and content');
    try {
      await createNote(noteTitle, noteContent, false);
      added(noteTitle, 'Note created');
      onClose();
    } catch {
      addNotification({ type: 'error', title: 'Creation failed', message: 'Failed to create note. Please try again.' });
    }
  };

  const handleCreatePassword = async () => {
    if (!passwordTitle.trim() || !username.trim() || !password.trim()) {
      return missing('Please fill in title, username, and password');
    }
    try {
      await createPassword(passwordTitle, username, password, optional(website), optional(passwordNotes));
      added(passwordTitle, 'Password saved');
      onClose();
    } catch {
      addNotification({ type: 'error', title: 'Creation failed', message: 'Failed to save password. Please try again.' });
    }
  };

  const handleCreateDocument = async () => {
    if (!documentTitle.trim() || !selectedFile) return missing('Please fill in title and select a file');
    try {
      await createDocument(documentTitle, selectedFile, optional(documentNotes));
      added(documentTitle, 'Document saved');
      onClose();
    } catch (e) {
      addNotification({
        type: 'error',
        title: 'Creation failed',
        message: 'Failed to save document: ' + String(e),
        duration: 5000,
      });
    }
  };

  const handleFileSelect = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const refusal = checkDocumentFile(file);
    if (refusal === 'too-large') {
      addNotification({
        type: 'error',
        title: 'File too large',
        message: 'Please select a file smaller than 10MB',
        duration: 5000,
      });
      return;
    }
    if (refusal === 'unsupported') {
      addNotification({
        type: 'error',
        title: 'Unsupported file type',
        message: 'Please select a supported file type (documents, images, videos, audio, or archives)',
        duration: 5000,
      });
      return;
    }
    setSelectedFile(file);
    if (!documentTitle.trim()) setDocumentTitle(file.name);
  };

  const field = (label: string, control: ReactNode) => (
    <div>
      <label className={s.label}>{label}</label>
      {control}
    </div>
  );

  const footer = (submitText: string, onSubmit: () => void) => (
    <div className="flex justify-end space-x-3">
      <button
        type="button"
        onClick={onClose}
        className={
          'px-6 py-3 rounded-xl font-medium transition-colors ' +
          (isDark ? 'text-gray-300 hover:bg-white/10' : 'text-white/80 hover:bg-sky-200/20')
        }
      >
        Cancel
      </button>
      <button
        type="button"
        onClick={onSubmit}
        className="px-6 py-3 bg-gradient-to-r from-purple-500 to-blue-500 text-white font-medium rounded-xl hover:from-purple-600 hover:to-blue-600 transition-all duration-200"
      >
        {submitText}
      </button>
    </div>
  );

  const noteForm = (
    <div className="space-y-6">
      {field(
        'Title',
        <input className={input} type="text" placeholder="Enter note title" value={noteTitle} onChange={(e) => setNoteTitle(e.target.value)} />,
      )}
      {field(
        'Content',
        <textarea
          className={textArea}
          rows={8}
          placeholder="Enter your note content..."
          value={noteContent}
          onChange={(e) => setNoteContent(e.target.value)}
        />,
      )}
      {footer('Create Note', handleCreateNote)}
    </div>
  );

  const passwordForm = (
    <div className="space-y-6">
      {field(
        'Title',
        <input className={input} type="text" placeholder="e.g., Gmail Account" value={passwordTitle} onChange={(e) => setPasswordTitle(e.target.value)} />,
      )}
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        {field(
          'Username/Email',
          <input className={input} type="text" placeholder="user@example.com" value={username} onChange={(e) => setUsername(e.target.value)} />,
        )}
        {field(
          'Website (optional)',
          <input className={input} type="url" placeholder="https://example.com" value={website} onChange={(e) => setWebsite(e.target.value)} />,
        )}
      </div>
      {field(
        'Password',
        <div className="relative">
          <input
            className={input + ' pr-20'}
            ref={passwordBox}
            type={showPassword ? 'text' : 'password'}
            placeholder="Enter password"
            onChange={(e) => setPassword(e.target.value)}
          />
          <div className="absolute inset-y-0 right-0 flex items-center space-x-1 pr-3">
            <button
              type="button"
              aria-label="Generate password"
              title="Generate password"
              onClick={handleGeneratePassword}
              disabled={isGenerating}
              className={s.iconButton + (isGenerating ? ' opacity-50 cursor-not-allowed' : '')}
            >
              <RefreshCw className={'w-4 h-4' + (isGenerating ? ' animate-spin' : '')} />
            </button>
            <button
              type="button"
              aria-label={showPassword ? 'Hide password' : 'Show password'}
              title={showPassword ? 'Hide password' : 'Show password'}
              onClick={() => setShowPassword((v) => !v)}
              className={s.iconButton}
            >
              {showPassword ? <EyeOff className="w-4 h-4" /> : <Eye className="w-4 h-4" />}
            </button>
          </div>
        </div>,
      )}
      {field(
        'Notes (optional)',
        <textarea
          className={textArea}
          rows={3}
          placeholder="Additional notes about this password..."
          value={passwordNotes}
          onChange={(e) => setPasswordNotes(e.target.value)}
        />,
      )}
      {footer('Save Password', handleCreatePassword)}
    </div>
  );

  const chooser =
    'w-full px-4 py-3 rounded-xl border-2 border-dashed cursor-pointer transition-colors flex items-center justify-center space-x-2 ' +
    (selectedFile
      ? isDark
        ? 'border-green-500 bg-green-500/10 text-green-400'
        : 'border-green-500 bg-green-50 text-green-600'
      : isDark
        ? 'border-white/20 bg-white/5 text-gray-300 hover:border-white/40 hover:bg-white/10'
        : 'border-white/40 bg-white/20 text-gray-600 hover:border-white/50 hover:bg-white/30');

  const documentForm = (
    <div className="space-y-6">
      {field(
        'Title',
        <input className={input} type="text" placeholder="Enter document title" value={documentTitle} onChange={(e) => setDocumentTitle(e.target.value)} />,
      )}
      <div>
        <label className={s.label}>File</label>
        <input id="file-upload" type="file" className="hidden" accept={acceptFilter} onChange={handleFileSelect} />
        <label htmlFor="file-upload" className={chooser}>
          <Upload className="w-5 h-5 shrink-0" />
          <span className="truncate">
            {selectedFile
              ? selectedFile.name
              : 'Click to select a file (PDF, Word, Excel, PowerPoint, Images, Videos, Audio, Archives)'}
          </span>
        </label>
        {selectedFile && (
          <p className={'text-xs mt-2 ' + (isDark ? 'text-gray-400' : 'text-white/80')}>
            File size: {megabytes(selectedFile.size)}
          </p>
        )}
      </div>
      {field(
        'Notes (optional)',
        <textarea
          className={textArea}
          rows={3}
          placeholder="Additional notes about this document..."
          value={documentNotes}
          onChange={(e) => setDocumentNotes(e.target.value)}
        />,
      )}
      {footer('Save Document', handleCreateDocument)}
    </div>
  );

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
            (isDark
              ? active
                ? 'text-white border-b-2 border-purple-500 bg-white/5'
                : 'text-gray-400 hover:text-white hover:bg-white/5'
              : active
                ? 'text-gray-900 border-b-2 border-purple-500 bg-gray-50'
                : 'text-white/80 hover:text-slate-800 hover:bg-sky-200/20')
          }
        />
      </div>
      <div className="p-6">
        {activeTab === 'note' && noteForm}
        {activeTab === 'password' && passwordForm}
        {activeTab === 'document' && documentForm}
      </div>
    </DialogFrame>
  );
}
