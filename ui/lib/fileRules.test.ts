import { describe, expect, it } from 'vitest';
import { MAX_DOCUMENT_BYTES, acceptFilter, allowedExtensions, checkDocumentFile } from './fileRules';

describe('checkDocumentFile', () => {
  it.each([
    ['report.pdf', 1000, null],
    ['exactly-the-limit.pdf', MAX_DOCUMENT_BYTES, null],
    ['one-byte-over.pdf', MAX_DOCUMENT_BYTES + 1, 'too-large'],
    ['SHOUTING.PDF', 10, null],
    ['backup.tar.gz', 10, null],
    ['scan.tif', 10, 'unsupported'],
    ['README', 10, 'unsupported'],
    ['pdf', 10, null],
    ['archive.', 10, 'unsupported'],
    ['huge-and-refused.exe', MAX_DOCUMENT_BYTES + 1, 'too-large'],
    ['script.exe', 0, 'unsupported'],
  ])('%s of %i bytes gives %s', (name, size, refusal) => {
    expect(checkDocumentFile({ name, size })).toBe(refusal);
  });
});

describe('acceptFilter', () => {
  it('lists the 32 extensions joined without spaces', () => {
    expect(allowedExtensions).toHaveLength(32);
    expect(acceptFilter.startsWith('.pdf,.doc,.docx,')).toBe(true);
    expect(acceptFilter.endsWith(',.tar,.gz')).toBe(true);
    expect(acceptFilter).not.toContain(' ');
  });
});
