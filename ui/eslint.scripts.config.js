// ESLint for the JavaScript outside the page: the end-to-end files and the
// figure programs (Node) and the scripts the shell injects into the page. Run from the repository's
// root (`-c ui/eslint.scripts.config.js`), the files are taken relative to it.
import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { files: ['tests/e2e/**/*.mjs', 'bench/*.mjs'], languageOptions: { globals: globals.node } },
  { files: ['src/shell/*.js'], languageOptions: { globals: globals.browser, sourceType: 'script' } },
);
