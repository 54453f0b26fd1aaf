// Pictures of what a monitor of an X display shows, read from the server itself
// (xwd) and written as PNG: the web view's own screenshots stall on the
// two-monitor Xorg display, and this also shows the window as placed on screen.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { artifacts } from './page.mjs';

/** The root window of `display` (default: this process's) as { width, height, pixel(x, y) → [r, g, b] }. */
export function grabScreen(display = process.env.DISPLAY, tries = 3) {
  const r = spawnSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 256 * 1024 * 1024 });
  // A window that went away while xwd walked the tree: look again.
  if (r.status !== 0 && tries > 1) return grabScreen(display, tries - 1);
  if (r.status !== 0) throw new Error(`xwd: ${r.stderr}`);
  const b = r.stdout;
  const h = (i) => b.readUInt32BE(i * 4);
  const [headerSize, format, width, height, byteOrder, bpp, stride, ncolors] = [h(0), h(2), h(4), h(5), h(7), h(11), h(12), h(19)];
  if (format !== 2 || (bpp !== 24 && bpp !== 32)) throw new Error(`xwd: format ${format} at ${bpp} bits per pixel is not handled`);
  const masks = [h(14), h(15), h(16)];
  const shifts = masks.map((m) => Math.clz32(1) - Math.clz32(m & -m));
  const data = headerSize + 12 * ncolors;
  return {
    width,
    height,
    pixel(x, y) {
      const at = data + y * stride + x * (bpp / 8);
      const v = byteOrder === 0 ? b.readUIntLE(at, bpp / 8) : b.readUIntBE(at, bpp / 8);
      return masks.map((m, i) => ((v & m) >>> shifts[i]) & 0xff);
    },
  };
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])) >>> 0, 0);
  return Buffer.concat([head, body, crc]);
}

/** Saves the area { x, y, width, height } of the display to artifacts/NAME.png. */
export function screenshotArea(display, name, { x, y, width, height }) {
  const screen = grabScreen(display);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let j = 0; j < height; j++) {
    const row = j * (width * 3 + 1);
    for (let i = 0; i < width; i++) rows.set(screen.pixel(x + i, y + j), row + 1 + i * 3);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  mkdirSync(artifacts, { recursive: true });
  const path = join(artifacts, `${name}.png`);
  writeFileSync(path, png);
  return path;
}

/** Sets the colour the screen shows where no window is. */
export function setRootColour(hex) {
  execFileSync('xsetroot', ['-solid', hex]);
}

/** The pixels of the area { x, y, width, height } of the display, as RGB bytes. */
export function areaPixels(display, { x, y, width, height }) {
  const screen = grabScreen(display);
  const out = Buffer.alloc(width * height * 3);
  for (let j = 0; j < height; j++) for (let i = 0; i < width; i++) out.set(screen.pixel(x + i, y + j), (j * width + i) * 3);
  return out;
}

/** The area's pixels once two grabs in a row agree: what the screen goes on showing. */
export async function settledPixels(display, area, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last = areaPixels(display, area);
  for (;;) {
    const now = areaPixels(display, area);
    if (now.equals(last)) return now;
    if (Date.now() > end) throw new Error('the screen never settled');
    last = now;
  }
}

/** The box { left, top, right, bottom } of the pixels where two pictures of one area differ, with their count. */
export function pixelDifference(a, b, width) {
  let count = 0;
  const box = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
  for (let k = 0; k < a.length; k += 3) {
    if (a[k] === b[k] && a[k + 1] === b[k + 1] && a[k + 2] === b[k + 2]) continue;
    const p = k / 3;
    const [x, y] = [p % width, Math.floor(p / width)];
    count++;
    Object.assign(box, { left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) });
  }
  return { count, box };
}
