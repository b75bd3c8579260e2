import { Calendar, LoaderCircle, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useNotificationStore } from '../stores/notificationStore';
import type { VaultItem } from '../stores/types';
import { DialogFrame } from './DialogFrame';
import { dialogStyles } from '../lib/dialogStyles';
import { formatDate } from '../lib/formatting';
import { ItemTypeTile } from './ItemTypeTile';
import { SmallButton } from './itemDetail/DetailParts';
import { DocumentView } from './itemDetail/DocumentView';
import { NoteView } from './itemDetail/NoteView';
import { PasswordView } from './itemDetail/PasswordView';
import { type Payload, payloadDecryption } from './itemDetail/payload';

function PayloadView({ payload }: { payload: Payload }) {
  switch (payload.type) {
    case 'Note':
      return <NoteView note={payload.data} />;
    case 'Password':
      return <PasswordView entry={payload.data} />;
    case 'Document':
      return <DocumentView doc={payload.data} />;
  }
}

// The dialog of one item: its header and dates, and the view of its type
// once the payload is decrypted.
export function ItemDetailModal({ item, onClose }: { item: VaultItem | null; onClose: () => void }) {
  const addNotification = useNotificationStore((s) => s.addNotification);
  const [decryptedData, setDecryptedData] = useState<Payload | null>(null);
  const [isDecrypting, setIsDecrypting] = useState(false);

  const itemId = item?.id;
  const itemType = item?.item_type;
  useEffect(() => {
    if (itemId === undefined) return;
    let live = true;
    const loadDecryptedData = async () => {
      const decrypt = payloadDecryption(String(itemType));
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
        <SmallButton label="Close" onClick={onClose}>
          <X className="w-5 h-5" />
        </SmallButton>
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
          decryptedData && <PayloadView payload={decryptedData} />
        )}
      </div>
    </DialogFrame>
  );
}
