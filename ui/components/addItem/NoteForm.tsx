import { useState } from 'react';
import { useVaultStore } from '../../stores/vaultStore';
import { FormFooter, TextAreaField, TextField, useFormNotices } from './FormParts';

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
      <TextField label="Title" placeholder="Enter note title" value={title} onChange={setTitle} />
      <TextAreaField
        label="Content"
        rows={8}
        placeholder="Enter your note content..."
        value={content}
        onChange={setContent}
      />
      <FormFooter submitText="Create Note" onSubmit={handleCreateNote} onCancel={onClose} />
    </div>
  );
}
