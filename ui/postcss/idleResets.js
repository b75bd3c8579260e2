// Tailwind's base layer resets every element and both of its pseudo-elements
// at once (`*, ::before, ::after { box-sizing: ...; --tw-...: ... }`), and
// gives every element each custom property that some utility might read.
// With a thousand list rows both cost more than the rest of the page's style:
//
// - A rule that can match `::before` or `::after` makes WebKit resolve that
//   pseudo-element's style for every element it matches, only to learn that
//   it has no content. A pseudo-element exists only where a rule gives it
//   `content`; when no rule of the sheet does, the resets leave them out.
// - A custom property that no `var()` of the sheet reads changes nothing it
//   is set on; such resets are left out.
//
// What the page draws stays the same; only work that had no effect goes.

const PSEUDO = /::?(before|after)\b/;
const BARE_PSEUDO = /^::?(before|after)$/;
const UNIVERSAL = /^(\*|::?(before|after))$/;

/** @param {import('postcss').Root} root */
function pseudoContentIsGiven(root) {
  let given = false;
  root.walkDecls('content', (decl) => {
    if (decl.parent?.type === 'rule' && PSEUDO.test(decl.parent.selector)) given = true;
  });
  return given;
}

/** @param {import('postcss').Root} root */
function readCustomProperties(root) {
  const read = new Set();
  root.walkDecls((decl) => {
    for (const match of decl.value.matchAll(/var\(\s*(--[\w-]+)/g)) read.add(match[1]);
  });
  return read;
}

/** @type {import('postcss').PluginCreator<void>} */
export const idleResets = () => ({
  postcssPlugin: 'idle-resets',
  OnceExit(root) {
    const dropPseudo = !pseudoContentIsGiven(root);
    const read = readCustomProperties(root);
    root.walkRules((rule) => {
      const selectors = rule.selectors.map((selector) => selector.trim());
      if (!selectors.every((selector) => UNIVERSAL.test(selector))) return;
      for (const decl of rule.nodes.filter((node) => node.type === 'decl')) {
        if (decl.prop.startsWith('--') && !read.has(decl.prop)) decl.remove();
      }
      const kept = dropPseudo ? selectors.filter((selector) => !BARE_PSEUDO.test(selector)) : selectors;
      if (kept.length === 0 || rule.nodes.length === 0) rule.remove();
      else if (kept.length !== selectors.length) rule.selectors = kept;
    });
  },
});
idleResets.postcss = true;
