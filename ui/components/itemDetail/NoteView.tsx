import { dialogStyles as s } from '../../lib/dialogStyles';
import type { NoteData } from '../../stores/types';

export function NoteView({ note }: { note: NoteData }) {
  return (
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
}
