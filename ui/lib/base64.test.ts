import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';

describe('bytesToBase64 and base64ToBytes', () => {
  it.each([
    ['no bytes', [], ''],
    ['every edge byte', [0, 1, 127, 128, 200, 255], 'AAF/gMj/'],
    ['a line feed and carriage return', [10, 13], 'Cg0='],
  ])('%s: encode to the platform text and decode back', (_, bytes, text) => {
    expect(bytesToBase64(new Uint8Array(bytes))).toBe(text);
    expect(Array.from(base64ToBytes(text))).toEqual(bytes);
  });

  it('encodes large inputs the same as the platform does on one text, across its slices', () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 31) % 256);
    let oneText = '';
    for (const b of bytes) oneText += String.fromCharCode(b);
    expect(bytesToBase64(bytes)).toBe(btoa(oneText));
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
  });
});
