// What the display shows, as a person would see it: the root window read with
// xwd (a ZPixmap dump) and looked up pixel by pixel.
import { execFileSync } from 'node:child_process';

/** The whole screen now: { width, height, pixel(x, y) -> [r, g, b] }. */
export function grabScreen(tries = 3) {
  let b;
  try {
    b = execFileSync('xwd', ['-root', '-screen', '-silent'], { maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    // A window that went away while xwd walked the tree: look again.
    if (tries > 1) return grabScreen(tries - 1);
    throw e;
  }
  const field = (i) => b.readUInt32BE(i * 4);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [
    field(0), field(4), field(5), field(7), field(11), field(12), field(19),
  ];
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd: ${bitsPerPixel} bits per pixel`);
  const size = bitsPerPixel / 8;
  const pixels = headerSize + colours * 12;
  return {
    width,
    height,
    pixel(x, y) {
      const at = pixels + y * bytesPerLine + x * size;
      const v = byteOrder === 0 ? b.readUIntLE(at, size) : b.readUIntBE(at, size) >>> (8 * (size - 3));
      return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
    },
  };
}

/** Sets the colour the screen shows where no window is. */
export function setRootColour(hex) {
  execFileSync('xsetroot', ['-solid', hex]);
}
