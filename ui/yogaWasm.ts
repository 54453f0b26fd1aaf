import type { Plugin } from 'vite';

// The PDF library's layout engine ships its WebAssembly as a base64 data address that it
// fetches, which the pages' security policy refuses (it then decodes the text itself).
// The build writes the binary as a file of the bundle instead, fetched from the pages'
// own origin. The loader looks for a file name beside its own chunk, in the assets folder.
const LOADER = /\/yoga-layout\/dist\/binaries\/yoga-wasm-base64-esm\.js$/;
const INLINE = /"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/;

export function yogaWasmAsFile(): Plugin {
  return {
    name: 'yoga-wasm-file',
    apply: 'build',
    transform(code, id) {
      if (!LOADER.test(id.split('?')[0])) return null;
      const inline = INLINE.exec(code);
      if (!inline) this.error('the layout engine loader no longer holds its binary inline');
      this.emitFile({
        type: 'asset',
        fileName: 'assets/yoga.wasm',
        source: Buffer.from(inline[1], 'base64'),
      });
      return { code: code.replace(inline[0], () => '"yoga.wasm"'), map: null };
    },
  };
}
