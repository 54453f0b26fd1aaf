// Score sheet benchmark (not run by CI).
// 1. Under Node, later presses: the 4-round, 16-deal sheet through the pages' PDF library
//    against the same sheet drawn directly with the lower-level PDF writer underneath it
//    (pdfkit: the same rules, texts, logo and wrapped regulation, placed by hand), in
//    interleaved runs.
// 2. With a display and a built program, the real button in the web view: from the press
//    (the page's click) to the file complete on disk, against the rendering's own time (the
//    page's performance measure) plus twice a plain download of the same bytes (a blob of
//    them clicked as a link), press and plain download in turns; then each press's time in
//    order, so that a press that gets slower press after press shows.
// Prints min / median / max and the ratios.
//   node bench/score_sheet_bench.mjs              (after `npm ci` in ui/)
//   xvfb-run -a node bench/score_sheet_bench.mjs  (also the web view: a build, and
//                                                  `npm ci` in tests/e2e/)
//   DV_BENCH_PRESSES  presses measured (default 40 under Node; 12 in the web view)
import { mkdtempSync, readFileSync, rmSync, statSync, watch, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const self = fileURLToPath(import.meta.url);
const ui = join(dirname(self), '..', 'ui');
const presses = Number(process.env.DV_BENCH_PRESSES ?? 40);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const spread = (xs, unit = ' ms', digits = 1) => {
  const s = sorted(xs);
  return `min ${s[0].toFixed(digits)}${unit}, median ${median(xs).toFixed(digits)}${unit}, max ${s.at(-1).toFixed(digits)}${unit}`;
};
const time = async (fn) => {
  const t = performance.now();
  await fn();
  return performance.now() - t;
};

const values = {
  nom: "Coupe d'hiver de la Saint-Martin",
  lieu: 'Salle des fêtes de Plouay',
  nb_parties: 4,
  donnes_par_partie: 16,
  total_points_table: 2592,
  reglement: 'Les annonces sont comptées. '.repeat(25).trim(),
};
const logo = join(ui, 'assets', 'logo_noir.png');
// The sheet's texts are French: Helvetica only, the embedded font is not loaded.
const assets = { logo, font: { regular: join(ui, 'assets', 'fonts', 'Arimo-Regular.ttf'), bold: join(ui, 'assets', 'fonts', 'Arimo-Bold.ttf') } };

// Our modules go through the page build's transform (TypeScript, JSX), untimed.
process.env.NODE_ENV = 'production'; // as in the page build
const require = createRequire(join(ui, 'package.json'));
const fromUi = async (name) => import(pathToFileURL(require.resolve(name)).href);
const vite = await fromUi('vite');
const server = await vite.createServer({
  root: ui,
  mode: 'production',
  logLevel: 'silent',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false },
  optimizeDeps: { noDiscovery: true },
});
const { renderScoreSheet } = await server.ssrLoadModule('/concours/scoreSheet/ScoreSheetDocument.tsx');
const L = await server.ssrLoadModule('/concours/scoreSheet/layout.ts');
const PDFDocument = (await fromUi('pdfkit')).default;
const logoBytes = readFileSync(logo);

/** The same sheet straight through pdfkit: every box placed by hand, top to bottom. */
function directSheet() {
  const doc = new PDFDocument({ size: 'A4', margin: 0, info: { Title: `${values.nom} - feuille de points` } });
  const chunks = [];
  doc.on('data', (c) => chunks.push(c));
  const done = new Promise((resolve) => doc.on('end', () => resolve(Buffer.concat(chunks))));
  const margin = L.mm(L.PAGE_MARGIN_MM);
  const gap = L.mm(L.BLOCK_GAP_MM);
  const draw = (d, x, y) => {
    for (const r of d.rules) doc.rect(x + r.x, y + r.y, r.width, r.height);
    if (d.rules.length) doc.fill('black');
    for (const l of d.labels) {
      doc.font(l.bold ? 'Helvetica-Bold' : 'Helvetica').fontSize(l.size);
      const lx = l.width === undefined ? l.x : l.x + (l.width - doc.widthOfString(l.text)) / 2;
      doc.text(l.text, x + lx, y + l.y, { lineBreak: false, baseline: 'alphabetic' });
    }
    return y + d.height;
  };
  let y = margin;
  const logoWidth = L.mm(30);
  doc.image(logoBytes, margin, y, { fit: [logoWidth, L.mm(40)] });
  const textX = margin + logoWidth + L.mm(5);
  const textWidth = L.CONTENT_WIDTH - logoWidth - L.mm(5);
  for (const [text, size] of [[values.nom, L.fitFontSize(values.nom)], [values.lieu, L.fitFontSize(values.lieu)], [L.dealLine(values.donnes_par_partie, values.total_points_table), 14]]) {
    doc.font('Helvetica-Bold').fontSize(size).text(L.standardFontText(text), textX, y, { width: textWidth, align: 'center' });
    y += L.lineHeight(size);
  }
  y = Math.max(y, margin + L.mm(40) * 0.6) + L.mm(5);
  y = draw(L.namesDrawing(), margin, y) + gap;
  y = draw(L.scoresDrawing(values.nb_parties, values.donnes_par_partie), margin, y) + gap;
  y = draw(L.complementDrawing(), margin, y) + gap;
  doc.font('Helvetica-Bold').fontSize(L.TEXT_SIZE).text('Règlement :', margin, y);
  doc.font('Helvetica').fontSize(L.TEXT_SIZE).text(L.standardFontText(values.reglement), margin, doc.y + L.TITLE_GAP, { width: L.CONTENT_WIDTH });
  doc.fontSize(8).text('Document généré par Donnevale – https://www.donnevale.fr', margin, 841.89 - margin - 10, { width: L.CONTENT_WIDTH, align: 'center', lineBreak: false });
  doc.end();
  return done;
}

for (let i = 0; i < 5; i++) await Promise.all([renderScoreSheet(values, assets), directSheet()]); // warm up
const ours = [];
const direct = [];
for (let i = 0; i < presses; i++) {
  ours.push(await time(() => renderScoreSheet(values, assets)));
  direct.push(await time(directSheet));
}
await server.close();
console.log(`under Node, ${presses} sheets each, interleaved:`);
console.log(`  the pages' library       ${spread(ours)}`);
console.log(`  pdfkit drawn by hand     ${spread(direct)}`);
console.log(`  ratio library / pdfkit   ${spread(ours.map((v, i) => v / direct[i]), '×', 2)}`);

// The real button in the web view.
const program = process.env.DV_PROGRAM ?? join(ui, '..', 'build', 'donnevale');
if (!process.env.DISPLAY || !existsSync(program)) {
  console.log('web view: skipped (needs a display and build/donnevale)');
  process.exit(0);
}
const { call, launch, switchTo, until } = await import('../tests/e2e/lib/harness.mjs');
const { pageOf } = await import('../tests/e2e/lib/page.mjs');
const config = mkdtempSync(join(tmpdir(), 'dv-bench-'));
const downloads = join(config, 'downloads');
mkdirSync(downloads);
writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);

// When each file of the download folder was last seen complete (its final name, its size).
const seen = new Map();
const watcher = watch(downloads, (_event, name) => {
  if (!name) return;
  const at = Date.now();
  try {
    seen.set(name, { at, size: statSync(join(downloads, name)).size });
  } catch {}
});
const fileDone = (name, size) => until(`the file ${name}`, () => {
  const f = seen.get(name);
  return f && f.size === size ? f.at : null;
}, 60000, 5);

const app = await launch({ env: { XDG_CONFIG_HOME: config } });
try {
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const page = pageOf(driver);
  const data = { ...values, date: '2025-06-14', min_points_equipe: 500, points_par_tour: 162, mode_participation: 'equipes', mode_tirage: 'classement' };
  const { ok: id } = await call(driver, 'create_concours', { data });
  await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
  await page.click(`//li[@data-concours-id='${id}']//h3`);
  await page.find("//button[normalize-space(.)='Imprimer la feuille de points']");
  const now = 'performance.timeOrigin + performance.now()';
  // A press of the button; the sheet's bytes are kept for the plain download.
  const press = async (n) => {
    const info = await page.exec(`const make = URL.createObjectURL;
      URL.createObjectURL = (blob) => { window.__sheetBlob = blob; URL.createObjectURL = make; return make(blob); };
      performance.clearMeasures();
      const at = ${now};
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Imprimer la feuille de points').click();
      return at;`);
    const name = n === 1 ? "Coupe d'hiver de la Saint-Martin - feuille de points.pdf" : `Coupe d'hiver de la Saint-Martin - feuille de points (${n}).pdf`;
    const size = await until('the sheet', () => page.exec('return window.__sheetBlob ? window.__sheetBlob.size : null'), 60000, 20);
    const done = await fileDone(name, size);
    await until('the button free again', () => page.exec("return !document.querySelector('[data-sonner-toast][data-type=loading]');"), 60000, 20);
    const render = await page.exec("return performance.getEntriesByType('measure').find((m) => m.name === 'feuille de points : rendu')?.duration ?? null;");
    if (render === null) throw new Error('no rendering measure in the page');
    await page.exec('window.__sheetBytes = window.__sheetBlob; window.__sheetBlob = null;');
    return { total: done - info, render, size };
  };
  // The same bytes, handed to the download as any page would: a blob's address on a link.
  const plain = async (n, size) => {
    const name = `plain-${n}.pdf`;
    const at = await page.exec(`const at = ${now};
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([window.__sheetBytes], { type: 'application/pdf' }));
      link.download = arguments[0];
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      return at;`, [name]);
    return (await fileDone(name, size)) - at;
  };
  const settle = () => new Promise((r) => setTimeout(r, 1500)); // the success notification's drawing done
  const runs = Number(process.env.DV_BENCH_PRESSES ?? 12);
  const samples = [];
  for (let n = 1; n <= runs + 1; n++) {
    const p = await press(n);
    await settle();
    const d = await plain(n, p.size);
    await settle();
    samples.push({ n, ...p, plain: d });
  }
  const later = samples.slice(1);
  console.log(`web view, ${later.length} later presses (the first loads the library), press and plain download in turns:`);
  console.log(`  first press, to the file          ${samples[0].total.toFixed(1)} ms (rendering ${samples[0].render.toFixed(1)} ms)`);
  console.log(`  press -> file on disk             ${spread(later.map((s) => s.total))}`);
  console.log(`  the rendering (page's measure)    ${spread(later.map((s) => s.render))}`);
  console.log(`  plain download of the same bytes  ${spread(later.map((s) => s.plain))}`);
  console.log(`  budget: rendering + 2 × plain     ${spread(later.map((s) => s.render + 2 * s.plain))}`);
  console.log(`  ratio press / budget (target <= 1) ${spread(later.map((s) => s.total / (s.render + 2 * s.plain)), '×', 2)}`);
  console.log(`  each press in order (ms):          ${samples.map((s) => s.total.toFixed(0)).join(' ')}`);
  const tenth = samples.find((s) => s.n === 10);
  if (tenth) console.log(`  tenth press / second press        ${(tenth.total / samples[1].total).toFixed(2)}×  (last four / presses 2-5: ${(median(samples.slice(-4).map((s) => s.total)) / median(samples.slice(1, 5).map((s) => s.total))).toFixed(2)}×)`);
} finally {
  watcher.close();
  await app.stop();
  rmSync(config, { recursive: true, force: true });
}
