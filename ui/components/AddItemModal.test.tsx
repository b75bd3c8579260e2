import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { AddItemModal } from './AddItemModal';
import { MAX_DOCUMENT_BYTES } from '../lib/fileRules';
import { answer, resetStores, sentArgs, sentCommands, stats, toasts } from '../test/testSupport';

vi.mock('../src/ipc/bridge');

// The first render in a fresh worker compiles React's development build
// and the motion library along this dialog's paths: a one-time cost of
// seconds on a busy machine, paid here rather than by whichever test runs
// first under its own limit.
beforeAll(() => render(<AddItemModal onClose={() => undefined} />).unmount());

beforeEach(() => resetStores());

const reload = { get_all_items: [], get_vault_stats: stats(0, 0, 0) };

function openDialog() {
  const onClose = vi.fn();
  render(<AddItemModal onClose={onClose} />);
  return onClose;
}

const type = (placeholder: string, text: string) => userEvent.type(screen.getByPlaceholderText(placeholder), text);
const paste = async (placeholder: string, text: string) => {
  await userEvent.click(screen.getByPlaceholderText(placeholder));
  await userEvent.paste(text);
};
const click = (name: string | RegExp) => userEvent.click(screen.getByRole('button', { name }));
const tab = (name: string) => userEvent.click(screen.getByRole('tab', { name }));

// A file whose size the test chooses without allocating it; arrayBuffer
// stands in for the platform's reader, which jsdom lacks.
function fakeFile(name: string, size: number, mime = '', bytes = new Uint8Array([104, 105])) {
  const file = new File([bytes], name, { type: mime });
  Object.defineProperty(file, 'size', { value: size });
  Object.defineProperty(file, 'arrayBuffer', { value: async () => bytes.buffer });
  return file;
}
const choose = (file: File) =>
  act(async () => {
    fireEvent.change(document.getElementById('file-upload')!, { target: { files: [file] } });
  });

const missing = (message: string) => [{ type: 'error', title: 'Missing fields', message, duration: 5000 }];

describe('note form', () => {
  it.each([
    ['', 'body'],
    ['   ', 'body'],
    ['Title', ' \n '],
  ])('refuses title %j with content %j and sends nothing', async (title, content) => {
    openDialog();
    if (title) await type('Enter note title', title);
    await type('Enter your note content...', content);
    await click('Create Note');
    expect(toasts()).toEqual(missing('Please fill in both title and content'));
    expect(sentCommands()).toEqual([]);
  });

  it('sends the note as typed, quotes the title untrimmed, and closes', async () => {
    answer({ create_note: {}, ...reload });
    const onClose = openDialog();
    await type('Enter note title', ' Shopping ');
    await type('Enter your note content...', ' eggs ');
    await click('Create Note');
    expect(sentArgs('create_note')).toEqual([{ title: ' Shopping ', content: ' eggs ', isMarkdown: false }]);
    expect(toasts()).toEqual([
      { type: 'success', title: 'Note created', message: '" Shopping " has been added to your vault', duration: 5000 },
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open with its fields after a failed creation', async () => {
    answer({ create_note: new Error('Database not initialized') });
    const onClose = openDialog();
    await type('Enter note title', 'T');
    await type('Enter your note content...', 'C');
    await click('Create Note');
    expect(toasts().map((t) => t.message)).toEqual(['Failed to create note. Please try again.']);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText('Enter note title')).toHaveValue('T');
  });
});

describe('password form', () => {
  async function fillPassword(website: string, notes: string) {
    await tab('Password');
    await type('e.g., Gmail Account', 'Mail');
    await type('user@example.com', 'ann');
    await type('Enter password', 'pw');
    // Pasted: what is sent is the point here, and a key at a time the URL
    // alone re-renders the form two dozen times.
    if (website) await paste('https://example.com', website);
    if (notes) await paste('Additional notes about this password...', notes);
  }

  it.each([
    ['  https://mail.example  ', ' keep ', { website: 'https://mail.example', notes: 'keep' }],
    ['   ', '  ', {}],
  ])('sends website %j and notes %j trimmed, and leaves blank ones out', async (website, notes, optional) => {
    answer({ create_password: {}, ...reload });
    openDialog();
    await fillPassword(website, notes);
    await click('Save Password');
    expect(sentArgs('create_password')).toEqual([{ title: 'Mail', username: 'ann', password: 'pw', ...optional }]);
    expect(toasts().map((t) => t.title)).toEqual(['Password saved']);
  });

  it('refuses a password of spaces only', async () => {
    openDialog();
    await tab('Password');
    await type('e.g., Gmail Account', 'Mail');
    await type('user@example.com', 'ann');
    await type('Enter password', '   ');
    await click('Save Password');
    expect(toasts()).toEqual(missing('Please fill in title, username, and password'));
  });

  it('asks for 16 characters with symbols and puts the result in the masked field', async () => {
    answer({ generate_password: 'Xy7!Xy7!Xy7!Xy7!' });
    openDialog();
    await tab('Password');
    await type('Enter password', 'old');
    await click('Generate password');
    const field = screen.getByPlaceholderText('Enter password');
    expect(sentArgs('generate_password')).toEqual([{ length: 16, includeSymbols: true }]);
    expect(field).toHaveValue('Xy7!Xy7!Xy7!Xy7!');
    expect(field).toHaveAttribute('type', 'password');
    expect(toasts()).toEqual([
      { type: 'success', title: 'Password generated', message: 'A secure password has been generated', duration: 5000 },
    ]);
    await click('Show password');
    expect(field).toHaveAttribute('type', 'text');
  });

  it('keeps the field and reports when generation fails', async () => {
    answer({ generate_password: new Error('boom') });
    openDialog();
    await tab('Password');
    await type('Enter password', 'mine');
    await click('Generate password');
    expect(screen.getByPlaceholderText('Enter password')).toHaveValue('mine');
    expect(toasts().map((t) => t.title)).toEqual(['Generation failed']);
    expect(screen.getByRole('button', { name: 'Generate password' })).not.toHaveAttribute('aria-disabled');
  });

  it('keeps what was typed across tab switches', async () => {
    openDialog();
    await tab('Password');
    await type('Enter password', 'secret');
    await tab('Secure Note');
    await tab('Password');
    expect(screen.getByPlaceholderText('Enter password')).toHaveValue('secret');
  });
});

describe('document form', () => {
  const chooserText = () => screen.getByText(/Click to select a file|\./, { selector: 'label span' }).textContent;

  it.each([
    ['exactly the limit', fakeFile('big.pdf', MAX_DOCUMENT_BYTES), null],
    ['one byte over', fakeFile('big.pdf', MAX_DOCUMENT_BYTES + 1), 'File too large'],
    ['too large and refused', fakeFile('big.exe', MAX_DOCUMENT_BYTES + 1), 'File too large'],
    ['a refused type', fakeFile('photo.tif', 10), 'Unsupported file type'],
  ])('%s', async (_, file, refusal) => {
    openDialog();
    await tab('Document');
    await choose(file);
    expect(toasts().map((t) => t.title)).toEqual(refusal ? [refusal] : []);
    expect(chooserText()).toBe(
      refusal ? 'Click to select a file (PDF, Word, Excel, PowerPoint, Images, Videos, Audio, Archives)' : file.name,
    );
  });

  it('keeps the earlier file when a later one is refused', async () => {
    openDialog();
    await tab('Document');
    await choose(fakeFile('first.png', 2048));
    await choose(fakeFile('second.tif', 10));
    expect(chooserText()).toBe('first.png');
    expect(screen.getByText('File size: 0.00 MB')).toBeInTheDocument();
  });

  it.each([
    ['', 'scan.PDF'],
    ['   ', 'scan.PDF'],
    ['My scan', 'My scan'],
  ])('a title of %j becomes %j when a file is chosen', async (title, expected) => {
    openDialog();
    await tab('Document');
    if (title) await type('Enter document title', title);
    await choose(fakeFile('scan.PDF', 10));
    expect(screen.getByPlaceholderText('Enter document title')).toHaveValue(expected);
  });

  it('sends the file as Base64 with its name, size and type', async () => {
    answer({ create_document: {}, ...reload });
    const onClose = openDialog();
    await tab('Document');
    await choose(fakeFile('hi.txt', 2, 'text/plain'));
    await type('Additional notes about this document...', '  ');
    await click('Save Document');
    expect(sentArgs('create_document')).toEqual([
      { title: 'hi.txt', filename: 'hi.txt', fileData: 'aGk=', fileSize: 2, mimeType: 'text/plain' },
    ]);
    expect(toasts().map((t) => t.message)).toEqual(['"hi.txt" has been added to your vault']);
    expect(onClose).toHaveBeenCalled();
  });

  it('shows the back end error text when saving fails', async () => {
    answer({ create_document: new Error('Database not initialized') });
    openDialog();
    await tab('Document');
    await choose(fakeFile('hi.txt', 2));
    await click('Save Document');
    expect(toasts()).toEqual([
      {
        type: 'error',
        title: 'Creation failed',
        message: 'Failed to save document: Database not initialized',
        duration: 5000,
      },
    ]);
  });

  it('reaches the file chooser by Tab between the title and the notes, and opens it by Enter and Space', async () => {
    // jsdom lays nothing out: here what Tailwind's "hidden" takes out of the
    // layout has no box, and everything else has one, as in the window.
    const layout = vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
      return (this.closest('.hidden') ? [] : [new DOMRect(0, 0, 10, 10)]) as unknown as DOMRectList;
    });
    onTestFinished(() => layout.mockRestore());
    const user = userEvent.setup();
    openDialog();
    await tab('Document');
    const input = document.getElementById('file-upload') as HTMLInputElement;
    const opened = vi.fn();
    input.addEventListener('click', opened);

    await user.click(screen.getByPlaceholderText('Enter document title'));
    await user.tab();
    const chooser = document.activeElement as HTMLElement;
    expect(chooser.textContent).toBe(chooserText());
    expect(chooser).toHaveAttribute('for', 'file-upload');
    expect(opened).not.toHaveBeenCalled();

    for (const key of ['{Enter}', ' ']) {
      await user.keyboard(key);
      expect(opened).toHaveBeenCalledTimes(1);
      opened.mockClear();
    }
    // Keys that do not press a button open nothing.
    await user.keyboard('a');
    expect(opened).not.toHaveBeenCalled();

    await user.tab();
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Additional notes about this document...'));
  });

  it('refuses to save without a file', async () => {
    openDialog();
    await tab('Document');
    await type('Enter document title', 'Passport');
    await click('Save Document');
    expect(toasts()).toEqual(missing('Please fill in title and select a file'));
  });
});
