import { useState } from 'react';
import { useVaultStore } from '../../stores/vaultStore';
import { FormField, FormFooter, inputClass, textAreaClass, useFormNotices } from './FormParts';

export function NoteForm({ onClose }: { onClose: () => void }) {
  const createNote = useVaultStore((s) => s.createNote);
  const { addNotification, missing, added } = useFormNotices();
  const [title, setTitle] = useState('');
  const [content, setContent] = useState('');

  const handleCreateNote = async () => {
    if (!title.trim() || !content.trim()) return missing('Please fill in both title and content');
    try {
      await createNote(title, content, false);
      added(title, 'Note created');
      onClose();
    } catch {
      addNotification({ type: 'error', title: 'Creation failed', message: 'Failed to create note. Please try again.' });
    }
  };

  return (
    <div className="space-y-6">
      <FormField label="Title">
        <input className={inputClass} type="text" placeholder="Enter note title" value={title} onChange={(e) => setTitle(e.target.value)} />
      </FormField>
      <FormField label="Content">
        <textarea
          className={textAreaClass}
          rows={8}
          placeholder="Enter your note content..."
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
      </FormField>
      <FormFooter submitText="Create Note" onSubmit={handleCreateNote} onCancel={onClose} />
    </div>
  );
}
