import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import { withSplashLogo } from './shell/splashShell.ts';
import { yogaWasmAsFile } from './yogaWasm.ts';

const fullLogo = fileURLToPath(new URL('./public/concours-de-belote.svg', import.meta.url));

// The score sheet's PDF library is one chunk of about 1.2 MB, fetched from the embedded
// assets on the first sheet only and needed whole at once: split, it would only take more
// requests. It has a limit of its own; every other chunk keeps the usual 500 kB.
const SHEET_CHUNK = 'ScoreSheetDocument';
const SHEET_CHUNK_LIMIT_KB = 1500;
const CHUNK_LIMIT_KB = 500;

const chunkSizes: Plugin = {
  name: 'chunk-sizes',
  apply: 'build',
  generateBundle(_options, bundle) {
    for (const chunk of Object.values(bundle)) {
      if (chunk.type !== 'chunk' || chunk.name === SHEET_CHUNK) continue;
      const kb = Buffer.byteLength(chunk.code) / 1000;
      if (kb > CHUNK_LIMIT_KB)
        this.warn(`${chunk.fileName} is ${kb.toFixed(0)} kB, over ${CHUNK_LIMIT_KB} kB`);
    }
  },
};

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
    chunkSizes,
  ],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    chunkSizeWarningLimit: SHEET_CHUNK_LIMIT_KB,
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
