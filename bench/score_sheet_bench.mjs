// Score sheet benchmark (not run by CI): the 4-round, 16-deal sheet against an empty A4
// page rendered by the same PDF library, on a first press (a fresh process: library not
// loaded yet) and on later presses. Prints medians and the ratios sheet / empty page.
// With a display and a built program, also the presses of the real button in the web view.
//   node bench/score_sheet_bench.mjs        (after `npm ci` in ui/)
//   xvfb-run -a node bench/score_sheet_bench.mjs   (also the web view: a build, and
//                                                   `npm ci` in tests/e2e/)
//   DV_BENCH_STARTS   fresh processes per first-press measure (default 5)
//   DV_BENCH_PRESSES  later presses measured (default 40; 10 in the web view)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const self = fileURLToPath(import.meta.url);
const ui = join(dirname(self), '..', 'ui');
const starts = Number(process.env.DV_BENCH_STARTS ?? 5);
const presses = Number(process.env.DV_BENCH_PRESSES ?? 40);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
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

/**
 * The two documents to render, in a process where the library is not loaded yet. Our own
 * modules go through the page build's transform (TypeScript, JSX), untimed: in the pages
 * they are part of the page's code. The library is loaded, timed, with the first render.
 */
async function prepare() {
  process.env.NODE_ENV = 'production'; // as in the page build
  const fromUi = async (name) => import(pathToFileURL(createRequire(join(ui, 'package.json')).resolve(name)).href);
  const vite = await fromUi('vite');
  const server = await vite.createServer({
    root: ui,
    mode: 'production',
    logLevel: 'silent',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false },
    optimizeDeps: { noDiscovery: true },
  });
  const { createElement: h } = await fromUi('react');
  let lib;
  let renderScoreSheet;
  // The library first; our module then finds it loaded.
  const load = async () => {
    lib = await fromUi('@react-pdf/renderer');
    const t = performance.now();
    ({ renderScoreSheet } = await server.ssrLoadModule('/concours/scoreSheet/ScoreSheetDocument.tsx'));
    return performance.now() - t;
  };
  return {
    server,
    load,
    sheet: () => renderScoreSheet(values, logo),
    empty: () => lib.pdf(h(lib.Document, null, h(lib.Page, { size: 'A4' }))).toBlob(),
  };
}

const which = process.argv[2];
if (which === 'sheet' || which === 'empty') {
  // One first press: library load, then the first render of the one document.
  const docs = await prepare();
  let ours = 0;
  const load = (await time(async () => (ours = await docs.load()))) - ours;
  const render = await time(docs[which]);
  process.stdout.write(JSON.stringify({ load, render }));
  await docs.server.close();
  process.exit(0);
}

const firstPress = (doc) => {
  const runs = Array.from({ length: starts }, () => JSON.parse(execFileSync(process.execPath, [self, doc], { encoding: 'utf8' })));
  return { load: median(runs.map((r) => r.load)), render: median(runs.map((r) => r.render)), total: median(runs.map((r) => r.load + r.render)) };
};
const firstSheet = firstPress('sheet');
const firstEmpty = firstPress('empty');

const docs = await prepare();
await docs.load();
for (let i = 0; i < 5; i++) await Promise.all([docs.sheet(), docs.empty()]); // warm up
const sheet = [];
const empty = [];
for (let i = 0; i < presses; i++) {
  sheet.push(await time(docs.sheet));
  empty.push(await time(docs.empty));
}
await docs.server.close();

const later = { sheet: median(sheet), empty: median(empty) };
console.log(`first press (median of ${starts} fresh processes):`);
console.log(`  sheet      ${ms(firstSheet.total)}  (library load ${ms(firstSheet.load)} + render ${ms(firstSheet.render)})`);
console.log(`  empty page ${ms(firstEmpty.total)}  (library load ${ms(firstEmpty.load)} + render ${ms(firstEmpty.render)})`);
console.log(`  ratio sheet / empty page: ${(firstSheet.total / firstEmpty.total).toFixed(2)}`);
console.log(`later presses (median of ${presses}):`);
console.log(`  sheet ${ms(later.sheet)}, empty page ${ms(later.empty)}`);
console.log(`  ratio sheet / empty page: ${(later.sheet / later.empty).toFixed(1)}  (target <= 3)`);

// The real button in the web view: from the click to the PDF handed to the download.
const program = process.env.DV_PROGRAM ?? join(ui, '..', 'build', 'donnevale');
if (!process.env.DISPLAY || !existsSync(program)) {
  console.log('web view: skipped (needs a display and build/donnevale)');
  process.exit(0);
}
const { call, launch, switchTo, until } = await import('../tests/e2e/lib/harness.mjs');
const { pageOf } = await import('../tests/e2e/lib/page.mjs');
const config = mkdtempSync(join(tmpdir(), 'dv-bench-'));
writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${join(config, 'downloads')}"\n`);
const app = await launch({ env: { XDG_CONFIG_HOME: config } });
try {
  await switchTo(app.driver, 'main', 30000);
  const page = pageOf(app.driver);
  const data = { ...values, date: '2025-06-14', min_points_equipe: 500, points_par_tour: 162, mode_participation: 'equipes', mode_tirage: 'classement' };
  const { ok: id } = await call(app.driver, 'create_concours', { data });
  await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
  await page.click(`//li[@data-concours-id='${id}']//p[1]`);
  await page.find("//button[normalize-space(.)='Imprimer la feuille de points']");
  const press = async () => {
    await page.exec(`window.__sheet = null;
      const t0 = performance.now(), make = URL.createObjectURL;
      URL.createObjectURL = (blob) => { window.__sheet = performance.now() - t0; URL.createObjectURL = make; return make(blob); };
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Imprimer la feuille de points').click();`);
    const took = await until('the sheet', () => page.exec('return window.__sheet;'), 60000, 20);
    await until('the button free again', () => page.exec("return !document.querySelector('[data-sonner-toast][data-type=loading]');"), 60000, 20);
    return took;
  };
  const first = await press();
  const later = [];
  for (let i = 0; i < Math.min(presses, 10); i++) later.push(await press());
  console.log(`web view: first press ${ms(first)}, later presses median ${ms(median(later))} (${later.length})`);
} finally {
  await app.stop();
  rmSync(config, { recursive: true, force: true });
}
