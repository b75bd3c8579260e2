// What the document picker accepts. The native side takes any file it is
// given, so these checks are the only limit on what reaches the vault.
export const MAX_DOCUMENT_BYTES = 10_485_760;

export const allowedExtensions = [
  '.pdf', '.doc', '.docx', '.xls', '.xlsx', '.ppt', '.pptx', '.txt', '.rtf',
  '.jpg', '.jpeg', '.png', '.gif', '.bmp', '.tiff', '.webp',
  '.mp4', '.avi', '.mov', '.wmv', '.flv', '.webm',
  '.mp3', '.wav', '.flac', '.aac', '.ogg',
  '.zip', '.rar', '.7z', '.tar', '.gz',
] as const;

export const acceptFilter = allowedExtensions.join(',');

// A name without a dot yields the whole name, so a file called just "pdf"
// counts as a PDF.
export function fileExtension(name: string): string {
  return '.' + name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export type FileRefusal = 'too-large' | 'unsupported';

// The size is checked first: an oversized file of a refused type is
// reported as too large only.
export function checkDocumentFile(file: { name: string; size: number }): FileRefusal | null {
  if (file.size > MAX_DOCUMENT_BYTES) return 'too-large';
  if (!(allowedExtensions as readonly string[]).includes(fileExtension(file.name))) return 'unsupported';
  return null;
}
