import type { DocumentData, NoteData, PasswordData } from '../../stores/types';
import { useVaultStore } from '../../stores/vaultStore';

// A decrypted payload with the type it was decrypted as, so that each view
// gets its own record without a cast.
export type Payload =
  | { type: 'Note'; data: NoteData }
  | { type: 'Password'; data: PasswordData }
  | { type: 'Document'; data: DocumentData };

// The decryption of each type that has one; other types have no payload to show.
export function payloadDecryption(itemType: string): ((id: string) => Promise<Payload>) | undefined {
  const vault = useVaultStore.getState();
  switch (itemType) {
    case 'Note':
      return async (id) => ({ type: 'Note', data: await vault.decryptNoteData(id) });
    case 'Password':
      return async (id) => ({ type: 'Password', data: await vault.decryptPasswordData(id) });
    case 'Document':
      return async (id) => ({ type: 'Document', data: await vault.decryptDocumentData(id) });
    default:
      return undefined;
  }
}
