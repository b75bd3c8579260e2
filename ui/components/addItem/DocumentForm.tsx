import { Upload } from 'lucide-react';
import { useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { dialogStyles } from '../../lib/dialogStyles';
import { acceptFilter, checkDocumentFile } from '../../lib/fileRules';
import { megabytes } from '../../lib/formatting';
import { useVaultStore } from '../../stores/vaultStore';
import { FormFooter, optional, TextAreaField, TextField, useFormNotices } from './FormParts';

const chooserClass = (chosen: boolean) =>
  'w-full px-4 py-3 rounded-xl border-2 border-dashed cursor-pointer transition-colors flex items-center justify-center space-x-2 ' +
  (chosen
    ? 'border-green-500 bg-green-50 text-green-700 dark:bg-green-500/10 dark:text-green-400'
    : 'border-slate-400 bg-white/20 text-ink-soft hover:border-slate-500 hover:bg-white/30 ' +
      'dark:border-white/20 dark:bg-white/5 dark:hover:border-white/40 dark:hover:bg-white/10');

export function DocumentForm({ onClose }: { onClose: () => void }) {
  const createDocument = useVaultStore((s) => s.createDocument);
  const { addNotification, missing, added } = useFormNotices();
  const [title, setTitle] = useState('');
  const [notes, setNotes] = useState('');
  const [selectedFile, setSelectedFile] = useState<File | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  // The input itself stays hidden, so its label is the control that Tab
  // reaches; it opens the chooser on the keys that press a button.
  const handleChooserKey = (event: KeyboardEvent<HTMLLabelElement>) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (!event.repeat) fileInput.current?.click();
  };

  const handleCreateDocument = async () => {
    if (!title.trim() || !selectedFile) return missing('Please fill in title and select a file');
    try {
      await createDocument(title, selectedFile, optional(notes));
      added(title, 'Document saved');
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
    if (!title.trim()) setTitle(file.name);
  };

  return (
    <div className="space-y-6">
      <TextField label="Title" placeholder="Enter document title" value={title} onChange={setTitle} />
      <div>
        <label className={dialogStyles.label}>File</label>
        <input
          ref={fileInput}
          id="file-upload"
          type="file"
          className="hidden"
          accept={acceptFilter}
          onChange={handleFileSelect}
        />
        <label
          htmlFor="file-upload"
          role="button"
          tabIndex={0}
          onKeyDown={handleChooserKey}
          className={chooserClass(selectedFile !== null)}
        >
          <Upload className="w-5 h-5 shrink-0" />
          {/* The prompt wraps where the panel is narrower than it; a chosen
              file's name, which may be any length, is cut instead. */}
          {selectedFile ? (
            <span className="truncate">{selectedFile.name}</span>
          ) : (
            <span className="min-w-0 text-center">
              Click to select a file (PDF, Word, Excel, PowerPoint, Images, Videos, Audio, Archives)
            </span>
          )}
        </label>
        {selectedFile && <p className="text-xs mt-2 text-ink-muted">File size: {megabytes(selectedFile.size)}</p>}
      </div>
      <TextAreaField
        label="Notes (optional)"
        rows={3}
        placeholder="Additional notes about this document..."
        value={notes}
        onChange={setNotes}
      />
      <FormFooter submitText="Save Document" onSubmit={handleCreateDocument} onCancel={onClose} />
    </div>
  );
}
