import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page's tests read dates and numbers in one locale and time zone, so
// that they can state the very texts they expect. Set before Vitest starts
// its workers, which take the locale from their environment at start.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env;
if (env?.VITEST) {
  env.TZ = 'UTC';
  env.LANG = 'en_US.UTF-8';
  env.LC_ALL = 'en_US.UTF-8';
}

export default defineConfig({
  plugins: [react()],
  base: '/',
  // Vitest starts a server of Vite's too; named by address, it needs no
  // lookup of "localhost", which a bare system may not have in /etc/hosts.
  server: { host: '127.0.0.1' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // One script module and one stylesheet, as the asset table expects.
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        manualChunks: undefined,
        inlineDynamicImports: true,
        // The single stylesheet is named after the entry, like the script.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css'))
            ? 'assets/index-[hash][extname]'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // A test waits for what it needs, not for a time; the limit only ends
    // one that hangs, and a machine busy with other builds runs the large
    // inputs' cases many times slower than a quiet one.
    testTimeout: 60_000,
  },
});
