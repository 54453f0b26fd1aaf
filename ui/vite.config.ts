import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import { withSplashLogo } from './shell/splashShell';
import { yogaWasmAsFile } from './yogaWasm';

const fullLogo = fileURLToPath(new URL('./public/concours-de-belote.svg', import.meta.url));

// One page bundle for every window (each window's root and the pages shown later come as
// chunks loaded on first use), images always emitted as files so that the embedded asset
// table stays small and fixed. No module preload links: the web view does not reuse what
// they fetch from the app's scheme, so each chunk would be fetched twice.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  publicDir: 'public',
  plugins: [
    react(),
    tailwindcss(),
    {
      name: 'splash-logo',
      transformIndexHtml: (html) => withSplashLogo(html, readFileSync(fullLogo, 'utf8')),
    },
    yogaWasmAsFile(),
  ],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
  },
  test: {
    environment: 'jsdom',
    globals: false,
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    css: false,
    // The machine is shared with C++ builds; a rendering test may wait long for a core.
    testTimeout: 30000,
  },
});
