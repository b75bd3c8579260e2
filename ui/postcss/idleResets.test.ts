import postcss from 'postcss';
import { describe, expect, it } from 'vitest';
import { idleResets } from './idleResets.js';

const run = (css: string) => postcss([idleResets]).process(css, { from: undefined }).css.replace(/\s+/g, ' ').trim();

// The base layer as Tailwind writes it, cut down to one property of each kind.
const base =
  '*, ::before, ::after { --tw-shadow: 0 0 #0000; --tw-ordinal: ; } ' +
  '::backdrop { --tw-shadow: 0 0 #0000; } ' +
  '*, ::before, ::after { box-sizing: border-box; } ' +
  '::before, ::after { --tw-content: ""; } ' +
  '.shadow { --tw-shadow: 0 1px 3px #000; box-shadow: var(--tw-ring-shadow, 0 0 #0000), var(--tw-shadow); }';

describe('idleResets', () => {
  it('resets only elements, and only the properties some rule reads, when no pseudo-element has content', () => {
    expect(run(base)).toBe(
      '* { --tw-shadow: 0 0 #0000; } ' +
        '::backdrop { --tw-shadow: 0 0 #0000; } ' +
        '* { box-sizing: border-box; } ' +
        '.shadow { --tw-shadow: 0 1px 3px #000; box-shadow: var(--tw-ring-shadow, 0 0 #0000), var(--tw-shadow); }',
    );
  });

  it('keeps the pseudo-element resets as soon as a rule gives a pseudo-element content', () => {
    const withContent = base + ' .before\\:mark::before { content: var(--tw-content); }';
    expect(run(withContent)).toBe(
      '*, ::before, ::after { --tw-shadow: 0 0 #0000; } ' +
        '::backdrop { --tw-shadow: 0 0 #0000; } ' +
        '*, ::before, ::after { box-sizing: border-box; } ' +
        '::before, ::after { --tw-content: ""; } ' +
        '.shadow { --tw-shadow: 0 1px 3px #000; box-shadow: var(--tw-ring-shadow, 0 0 #0000), var(--tw-shadow); } ' +
        '.before\\:mark::before { content: var(--tw-content); }',
    );
  });

  it('counts a property read inside another property, and leaves other rules as they are', () => {
    const css =
      '* { --a: 1; --b: 2; --c: 3; } .x { --a: 5; --d: var(--b); } .y { color: var(--d); } ' + '.z::after { --e: 1; }';
    expect(run(css)).toBe('* { --b: 2; } .x { --a: 5; --d: var(--b); } .y { color: var(--d); } .z::after { --e: 1; }');
  });
});
