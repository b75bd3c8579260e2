// Records as the native commands send them (snake_case fields, time stamps
// as RFC 3339 text).

export type ItemType = 'Note' | 'Password' | 'Document';

export interface EncryptedData {
  data: string;
  nonce: string;
}

export interface VaultItem {
  id: string;
  title: string;
  item_type: ItemType;
  encrypted_data: EncryptedData;
  created_at: string;
  updated_at: string;
  tags: string[];
}

export interface NoteData {
  content: string;
  is_markdown: boolean;
}

// Optional fields arrive as null when the item was saved without them.
export interface PasswordData {
  username: string;
  password: string;
  website?: string | null;
  notes?: string | null;
}

export interface DocumentData {
  filename: string;
  file_data: string;
  file_size: number;
  mime_type: string;
  notes?: string | null;
}

export interface VaultStats {
  total_items: number;
  notes_count: number;
  passwords_count: number;
  documents_count: number;
  total_storage_bytes: number;
  last_accessed?: string | null;
}
