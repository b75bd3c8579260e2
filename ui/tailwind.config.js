/** @type {import('tailwindcss').Config} */
export default {
  content: [
    './index.html',
    './src/**/*.{ts,tsx}',
    './stores/**/*.{ts,tsx}',
    './screens/**/*.{ts,tsx}',
    './components/**/*.{ts,tsx}',
    './lib/**/*.{ts,tsx}',
    './hooks/**/*.{ts,tsx}',
  ],
  // The root element carries "dark" in the dark theme; `dark:` classes and
  // the role colours below follow it, so components never ask for the theme.
  darkMode: 'class',
  theme: {
    extend: {
      // The emoji face holds only the page's own emoji (see index.css).
      fontFamily: { sans: ['Noto Color Emoji', 'Inter', 'system-ui', 'sans-serif'] },
      // Colours named by their role; each theme sets them in index.css.
      colors: {
        ink: {
          DEFAULT: 'var(--ink)',
          soft: 'var(--ink-soft)',
          muted: 'var(--ink-muted)',
          faint: 'var(--ink-faint)',
        },
        glass: {
          DEFAULT: 'var(--glass)',
          edge: 'var(--glass-edge)',
        },
        sheet: 'var(--sheet)',
        // A value's inset box in a dialog; the settings page's surfaces; the
        // hover tint of a plain button; the filled choice (selected tab,
        // primary settings button).
        well: 'var(--well)',
        pane: 'var(--pane)',
        wash: 'var(--wash)',
        accent: {
          DEFAULT: 'var(--accent)',
          strong: 'var(--accent-strong)',
        },
        field: {
          DEFAULT: 'var(--field)',
          edge: 'var(--field-edge)',
        },
      },
    },
  },
  plugins: [],
};
