import { Download, File } from 'lucide-react';
import { base64ToBytes } from '../../lib/base64';
import { dialogStyles as s } from '../../lib/dialogStyles';
import { megabytes } from '../../lib/formatting';
import { useNotificationStore } from '../../stores/notificationStore';
import type { DocumentData } from '../../stores/types';
import { NotesSection } from './DetailParts';

// WebKit drops a download name that holds a line break, and the document
// would then open in the window; control characters go over as "_", as the
// download namer replaces the characters a file name cannot hold.
const downloadName = (filename: string) => filename.replace(/\p{Cc}/gu, '_');

const failedNotice = {
  type: 'error',
  title: 'Download failed',
  message: 'Could not download the file',
  duration: 3000,
} as const;

// The shell tells the page of a download it could not save (no usable
// Downloads folder, a full disk) with this event on the window, which may
// come after the dialog has closed.
window.addEventListener('velloran-download-failed', () => {
  useNotificationStore.getState().addNotification(failedNotice);
});

export function DocumentView({ doc }: { doc: DocumentData }) {
  const addNotification = useNotificationStore((st) => st.addNotification);

  const handleDownload = () => {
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
      addNotification(failedNotice);
    }
  };

  return (
    <div className="space-y-4">
      <div>
        <label className={s.label}>File Information</label>
        <div className={'p-4 rounded-xl border flex items-center space-x-3 ' + 'bg-well border-glass-edge'}>
          <File className="w-8 h-8 shrink-0 text-orange-600 dark:text-orange-400" />
          <div className="min-w-0">
            <p className="font-medium break-all text-ink" data-testid="file-name">
              {doc.filename || 'Unknown file'}
            </p>
            <p className="text-sm text-ink-muted" data-testid="file-size">
              Size: {doc.file_size ? megabytes(doc.file_size) : 'Unknown'}
            </p>
          </div>
        </div>
      </div>
      <NotesSection notes={doc.notes} />
      <div className="flex justify-end">
        <button
          type="button"
          onClick={handleDownload}
          className="flex items-center space-x-2 px-4 py-2 bg-gradient-to-r from-orange-700 to-red-600 text-white rounded-lg hover:from-orange-800 hover:to-red-700 transition-all duration-200"
        >
          <Download className="w-4 h-4" />
          <span>Download File</span>
        </button>
      </div>
    </div>
  );
}
