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
        },
        glass: {
          DEFAULT: 'var(--glass)',
          edge: 'var(--glass-edge)',
        },
        sheet: 'var(--sheet)',
        field: {
          DEFAULT: 'var(--field)',
          edge: 'var(--field-edge)',
        },
      },
    },
  },
  plugins: [],
};
