import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ItemDetailModal } from './ItemDetailModal';
import { answer, item, resetStores, sentCommands, toasts } from '../test/testSupport';

vi.mock('../src/ipc/bridge');

beforeEach(() => resetStores());
afterEach(() => vi.restoreAllMocks());

async function open(itemType: string, replies: Record<string, unknown>) {
  answer(replies);
  const onClose = vi.fn();
  render(<ItemDetailModal item={item('i1', itemType, 'Thing')} onClose={onClose} />);
  await act(async () => undefined);
  return onClose;
}

const password = (fields: Partial<Record<string, string | null>>) => ({
  username: 'ann@example.com',
  password: 'hunter2',
  website: null,
  notes: null,
  ...fields,
});

describe('decryption on opening', () => {
  it.each([
    ['Note', 'decrypt_note_data'],
    ['Password', 'decrypt_password_data'],
    ['Document', 'decrypt_document_data'],
  ])('a %s is opened with %s', async (itemType, command) => {
    await open(itemType, { [command]: new Error('stop here') });
    expect(sentCommands()).toEqual([command]);
  });

  it('an item of another type sends nothing and shows only its header', async () => {
    await open('Secret', {});
    expect(sentCommands()).toEqual([]);
    expect(screen.getByText('Thing')).toBeInTheDocument();
    expect(screen.queryByText('Decrypting data...')).toBeNull();
  });

  it('a failure shows a toast and leaves the body empty', async () => {
    await open('Note', { decrypt_note_data: new Error('Encryption error: Decryption failed: aead::Error') });
    expect(toasts()).toEqual([
      { type: 'error', title: 'Failed to load data', message: 'Could not decrypt item data', duration: 3000 },
    ]);
    expect(screen.queryByText('Content')).toBeNull();
    expect(screen.getByText(/^Created: /)).toBeInTheDocument();
  });
});

describe('note view', () => {
  it('shows Markdown as raw text with its pill', async () => {
    await open('Note', { decrypt_note_data: { content: '# Title\n*raw*', is_markdown: true } });
    expect(screen.getByTestId('note-content').textContent).toBe('# Title\n*raw*');
    expect(screen.getByText('Markdown formatting enabled')).toBeInTheDocument();
  });

  it('shows "No content" without a pill for an empty plain note', async () => {
    await open('Note', { decrypt_note_data: { content: '', is_markdown: false } });
    expect(screen.getByTestId('note-content')).toHaveTextContent('No content');
    expect(screen.queryByText('Markdown formatting enabled')).toBeNull();
  });
});

describe('password view', () => {
  it.each([
    ['a one-character password', 'x'],
    ['a 40-character password', 'p'.repeat(40)],
  ])('hides %s behind eight bullets', async (_, secret) => {
    await open('Password', { decrypt_password_data: password({ password: secret }) });
    expect(screen.getByTestId('password-value').textContent).toBe('••••••••');
  });

  it('reveals the password, and "No password" when it is empty', async () => {
    const user = userEvent.setup();
    await open('Password', { decrypt_password_data: password({ password: '' }) });
    await user.click(screen.getByRole('button', { name: 'Show password' }));
    expect(screen.getByTestId('password-value').textContent).toBe('No password');
    await user.click(screen.getByRole('button', { name: 'Hide password' }));
    expect(screen.getByTestId('password-value').textContent).toBe('••••••••');
  });

  it('shows "Not specified" for a missing username and website, with no website copy', async () => {
    await open('Password', { decrypt_password_data: password({ username: '', website: null }) });
    expect(screen.getByTestId('username-value')).toHaveTextContent('Not specified');
    expect(screen.getByTestId('website-value')).toHaveTextContent('Not specified');
    expect(screen.queryByRole('button', { name: 'Copy website' })).toBeNull();
    expect(screen.queryByText('Notes')).toBeNull();
  });

  it('copies each value with its label, the empty username included, hidden or not', async () => {
    const user = userEvent.setup();
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await open('Password', {
      decrypt_password_data: password({ username: '', website: 'https://mail.example', notes: 'old pin 1234' }),
    });
    await user.click(screen.getByRole('button', { name: 'Copy username' }));
    await user.click(screen.getByRole('button', { name: 'Copy website' }));
    await user.click(screen.getByRole('button', { name: 'Copy password' }));
    expect(writeText.mock.calls).toEqual([[''], ['https://mail.example'], ['hunter2']]);
    expect(toasts()).toEqual(
      ['Username', 'Website', 'Password'].map((label) => ({
        type: 'success',
        title: 'Copied to clipboard',
        message: `${label} has been copied`,
        duration: 2000,
      })),
    );
    expect(screen.getByTestId('notes-value')).toHaveTextContent('old pin 1234');
  });

  it('still reports the copy when the clipboard refuses', async () => {
    const user = userEvent.setup();
    const writeText = vi.fn().mockRejectedValue(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await open('Password', { decrypt_password_data: password({}) });
    await user.click(screen.getByRole('button', { name: 'Copy password' }));
    expect(toasts().map((t) => t.title)).toEqual(['Copied to clipboard']);
  });
});

describe('document view and download', () => {
  const bytes = [0, 1, 127, 128, 254, 255, 10, 13];
  const fileData = btoa(String.fromCharCode(...bytes));

  // jsdom's Blob has no arrayBuffer(); its FileReader does the same job.
  const blobBytes = (blob: Blob) =>
    new Promise<Uint8Array>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
      reader.readAsArrayBuffer(blob);
    });

  function captureDownload() {
    const blobs: Blob[] = [];
    const clicks: { href: string; download: string }[] = [];
    // jsdom has no object URLs of its own.
    URL.createObjectURL = vi.fn((b: Blob | MediaSource) => {
      blobs.push(b as Blob);
      return 'blob:fake/1';
    });
    const revoke = vi.fn();
    URL.revokeObjectURL = revoke;
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download });
    });
    return { blobs, clicks, revoke };
  }

  it('downloads the decoded bytes under the file name and media type', async () => {
    const user = userEvent.setup();
    const { blobs, clicks, revoke } = captureDownload();
    await open('Document', {
      decrypt_document_data: {
        filename: 'scan.pdf',
        file_data: fileData,
        file_size: 1_048_576,
        mime_type: 'application/pdf',
        notes: null,
      },
    });
    expect(screen.getByTestId('file-size')).toHaveTextContent('Size: 1.00 MB');
    await user.click(screen.getByRole('button', { name: /Download File/ }));
    expect(clicks).toEqual([{ href: 'blob:fake/1', download: 'scan.pdf' }]);
    expect(blobs[0].type).toBe('application/pdf');
    expect(Array.from(await blobBytes(blobs[0]))).toEqual(bytes);
    expect(revoke).toHaveBeenCalledWith('blob:fake/1');
    expect(document.querySelector('a[download]')).toBeNull();
    expect(toasts()).toEqual([
      { type: 'success', title: 'Download started', message: 'Downloading scan.pdf', duration: 2000 },
    ]);
  });

  // WebKit drops a name with a line break, and the document would open in
  // the window instead of being saved.
  it.each([
    ['two\nlines.txt', 'two_lines.txt'],
    ['cr\rname.txt', 'cr_name.txt'],
    ['tab\t\u0000\u007f\u0085.pdf', 'tab____.pdf'],
    ['r\u00e9sum\u00e9 \u2028\u{1f600}.txt', 'r\u00e9sum\u00e9 \u2028\u{1f600}.txt'],
  ])('hands %j over as %j, without control characters', async (filename, handed) => {
    const user = userEvent.setup();
    const { clicks } = captureDownload();
    await open('Document', {
      decrypt_document_data: { filename, file_data: fileData, file_size: 8, mime_type: 'text/html', notes: null },
    });
    await user.click(screen.getByRole('button', { name: /Download File/ }));
    expect(clicks).toEqual([{ href: 'blob:fake/1', download: handed }]);
    expect(toasts().map((t) => t.message)).toEqual([`Downloading ${filename}`]);
  });

  it('reports text that is not Base64 as a failed download and starts none', async () => {
    const user = userEvent.setup();
    const { clicks } = captureDownload();
    await open('Document', {
      decrypt_document_data: { filename: '', file_data: 'not base64!', file_size: 0, mime_type: '', notes: 'n' },
    });
    expect(screen.getByTestId('file-name')).toHaveTextContent('Unknown file');
    expect(screen.getByTestId('file-size')).toHaveTextContent('Size: Unknown');
    await user.click(screen.getByRole('button', { name: /Download File/ }));
    expect(clicks).toEqual([]);
    expect(toasts()).toEqual([
      { type: 'error', title: 'Download failed', message: 'Could not download the file', duration: 3000 },
    ]);
  });

  // The page only hands the file to the web view; the shell reports a file
  // it could not save with an event, which may come once the dialog is shut.
  it('follows the started notice with the failed one when the shell reports the save failed', async () => {
    const user = userEvent.setup();
    captureDownload();
    await open('Document', {
      decrypt_document_data: { filename: 'report.pdf', file_data: fileData, file_size: 8, mime_type: '', notes: null },
    });
    await user.click(screen.getByRole('button', { name: /Download File/ }));
    cleanup();
    act(() => {
      window.dispatchEvent(new Event('velloran-download-failed'));
    });
    expect(toasts()).toEqual([
      { type: 'success', title: 'Download started', message: 'Downloading report.pdf', duration: 2000 },
      { type: 'error', title: 'Download failed', message: 'Could not download the file', duration: 3000 },
    ]);
  });
});

describe('closing', () => {
  it('closes by the close button and the backdrop, not by a click in the panel', async () => {
    const user = userEvent.setup();
    const onClose = await open('Secret', {});
    await user.click(screen.getByText('Thing'));
    expect(onClose).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Close' }));
    await user.click(screen.getByTestId('dialog-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
