// The score sheet on the real program: the edit page's print button makes the PDF in the
// user's download folder (a temporary one here, named through the XDG user-dirs file);
// over 4 rounds or 16 deals the button is disabled with the red limit text.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { call, launch, switchTo, until } from '../lib/harness.mjs';
import { pageOf, xpathText } from '../lib/page.mjs';

const PRINT = "//button[normalize-space(.)='Imprimer la feuille de points']";
const LIMIT_TEXT = 'La feuille de points est limitée à 4 parties maximum et 16 donnes par partie.';
const DONE = 'Feuille de points générée dans le dossier de téléchargement';
const element = (id) => ({ 'element-6066-11e4-a52e-4f735466cecf': id });
const menu = (label) => `//aside[@aria-label='Menu principal']//button[normalize-space(.)='${label}']`;

const tournament = (over) => ({
  nom: "Coupe d'hiver",
  lieu: 'Salle des fêtes',
  date: '2025-06-14',
  nb_parties: 4,
  min_points_equipe: 500,
  donnes_par_partie: 16,
  points_par_tour: 162,
  total_points_table: 2592,
  mode_participation: 'equipes',
  mode_tirage: 'classement',
  reglement: 'Les annonces sont comptées.',
  ...over,
});

/** The file once the download has finished writing it: poppler reads it whole. */
const finishedPdf = (path) =>
  until(`the PDF ${path}`, () => {
    if (!existsSync(path)) return null;
    try {
      return execFileSync('pdfinfo', [path], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return null; // still being written
    }
  }, 30000, 200);

describe('the score sheet', () => {
  let app;
  let page;
  let config;
  let downloads;

  before(async () => {
    config = mkdtempSync(join(tmpdir(), 'dv-e2e-config-'));
    downloads = join(config, 'Téléchargements');
    writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    app = await launch({ env: { XDG_CONFIG_HOME: config } });
    await switchTo(app.driver, 'main', 30000);
    page = pageOf(app.driver);
    await page.waitHeading('Accueil');
  });
  after(async () => {
    await app?.stop();
    if (config) rmSync(config, { recursive: true, force: true });
  });

  /** Creates the tournament and opens its edit page from the list, as a user does. */
  async function openNew(over) {
    const { ok: id, err } = await call(app.driver, 'create_concours', { data: tournament(over) });
    assert.equal(err, undefined);
    await page.click(menu('Concours'));
    await page.waitHeading('Concours');
    await page.click(`//li[@data-concours-id='${id}']//p[1]`);
    await page.waitHeading(over.nom ?? tournament({}).nom);
    const button = await page.find(PRINT);
    await page.exec("arguments[0].scrollIntoView({ block: 'center' });", [element(button)]);
    return button;
  }

  /** Presses the button; gives the time until the success notification shows, which leaves the button in view. */
  async function print() {
    const t = Date.now();
    await page.click(PRINT);
    const done = await page.find(`//li[@data-sonner-toast][.//*[normalize-space(.)=${xpathText(DONE)}]]`, 30000);
    const took = Date.now() - t;
    // Once it has slid into place.
    let last = null;
    await until('the notification in place', async () => {
      const top = await page.exec('return arguments[0].getBoundingClientRect().top;', [element(done)]);
      const still = top === last;
      last = top;
      return still;
    });
    const crossing = await page.exec(
      `const [toast, button] = [...arguments].map((e) => e.getBoundingClientRect());
       return Math.min(toast.bottom, button.bottom) > Math.max(toast.top, button.top) && Math.min(toast.right, button.right) > Math.max(toast.left, button.left);`,
      [element(done), element(await page.find(PRINT))],
    );
    if (crossing) await page.screenshot('score-sheet-toast-over-button');
    assert.equal(crossing, false, 'the notification covers the print button');
    await page.gone(`//*[normalize-space(.)=${xpathText(DONE)}]`, 15000);
    return took;
  }

  it('saves the sheet of 4 rounds and 16 deals in the download folder under the tournament’s name', async () => {
    const button = await openNew({});
    const look = await page.exec(
      `const b = arguments[0]; const probe = document.createElement('div');
       probe.style.background = 'var(--color-primary)'; document.body.append(probe);
       const primary = getComputedStyle(probe).backgroundColor; probe.remove();
       return { type: b.type, disabled: b.disabled, background: getComputedStyle(b).backgroundColor, primary, inForm: !!b.closest('form') };`,
      [element(button)],
    );
    assert.deepEqual(look, { type: 'button', disabled: false, background: look.primary, primary: look.primary, inForm: true });
    assert.notEqual(look.primary, '');
    assert.equal((await page.findAll(`//*[normalize-space(.)=${xpathText(LIMIT_TEXT)}]`)).length, 0);
    await page.screenshot('score-sheet-edit-page');

    await page.watchRefusals();
    const first = await print();
    // The layout engine's WebAssembly came from the pages' own origin, within the policy.
    assert.deepEqual(await page.refusals(), []);
    const file = join(downloads, "Coupe d'hiver - feuille de points.pdf");
    const info = await finishedPdf(file);
    assert.match(info, /Pages:\s+1\n/);
    assert.match(info, /Page size:\s+595\.2\d x 841\.8\d pts \(A4\)/);
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    for (const expected of ["Coupe d'hiver", 'Salle des fêtes', 'Total 16 donnes : 2592 points', 'Partie 4', 'Les annonces sont comptées.'])
      assert.ok(text.includes(expected), expected);
    const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' });
    assert.match(images, /^\s+1\s+0 image\s+600\s+345\s/m, 'the logo, fetched from the page assets');
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    assert.deepEqual([...fonts.matchAll(/^(\S+)\s+Type 1\s+WinAnsi\s+no/gm)].map((m) => m[1]).sort(), ['Helvetica', 'Helvetica-Bold']);

    // Still on the page, nothing submitted; a second sheet does not overwrite the first.
    assert.equal(await page.heading(), "Coupe d'hiver");
    const second = await print();
    await finishedPdf(join(downloads, "Coupe d'hiver - feuille de points (2).pdf"));
    console.log(`score sheet: first press ${first} ms, second press ${second} ms (until the notification)`);
  });

  it('a "/" in the name, which no file name can hold, becomes "_"; accents and apostrophes stay', async () => {
    await openNew({ nom: "Coupe d'Été 2025/2026", lieu: '', nb_parties: 1, donnes_par_partie: 12, total_points_table: 1944, reglement: '' });
    await print();
    const info = await finishedPdf(join(downloads, "Coupe d'Été 2025_2026 - feuille de points.pdf"));
    assert.match(info, /Pages:\s+1\n/);
    const text = execFileSync('pdftotext', ['-layout', join(downloads, "Coupe d'Été 2025_2026 - feuille de points.pdf"), '-'], { encoding: 'utf8' });
    assert.ok(text.includes("Coupe d'Été 2025/2026"), 'the sheet shows the name as typed');
  });

  it('names that Helvetica cannot draw print as typed, in the font fetched from the page assets', async () => {
    const nom = 'Coupe Łukasz Ștefan';
    await openNew({ nom, lieu: 'Salle Nguyễn Văn Ağaoğlu', reglement: 'Arbitre : Mme Dvořáková.' });
    await page.watchRefusals();
    await print();
    assert.deepEqual(await page.refusals(), []);
    const file = join(downloads, `${nom} - feuille de points.pdf`);
    const info = await finishedPdf(file);
    assert.match(info, /Pages:\s+1\n/);
    assert.match(info, /Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    for (const expected of [nom, 'Salle Nguyễn Văn Ağaoğlu', 'Arbitre : Mme Dvořáková.']) assert.ok(text.includes(expected), expected);
    assert.ok(!text.includes('?'), text);
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    // The names in bold, the regulation in regular: both embedded as subsets; the sheet's own texts stay in Helvetica.
    assert.deepEqual(
      [...fonts.matchAll(/^[A-Z]{6}\+(\S+)\s+CID TrueType\s+Identity-H\s+yes\s+yes/gm)].map((m) => m[1]).sort(),
      ['Arimo', 'Arimo-Bold'],
    );
    assert.deepEqual([...fonts.matchAll(/^(\S+)\s+Type 1\s+WinAnsi\s+no/gm)].map((m) => m[1]).sort(), ['Helvetica', 'Helvetica-Bold']);
  });

  // "<name> - feuille de points.pdf" beyond the 255 bytes a file name may hold: shortened, twice
  // over with " (2)", and the program goes on.
  for (const [what, nom] of [
    ['120 accented letters', 'é'.repeat(120)],
    ['231 letters', 'a'.repeat(231)],
  ]) {
    it(`a name of ${what} prints twice, each file named within 255 bytes`, async () => {
      await openNew({ nom, lieu: '', nb_parties: 1, donnes_par_partie: 12, total_points_table: 1944, reglement: '' });
      // The name, one word, wraps within its summary box rather than running out of it.
      const overflow = await page.exec(
        `const name = [...document.querySelectorAll('p.font-bold')].find((p) => p.textContent === arguments[0]);
         return name.scrollWidth - name.parentElement.clientWidth;`,
        [nom],
      );
      assert.ok(overflow <= 0, `the name runs ${overflow} px out of its box`);
      await print();
      await print();
      await page.screenshot(`score-sheet-long-name-${nom.length}`);
      const files = await until(`two sheets of ${what}`, () => {
        const named = readdirSync(downloads).filter((f) => f.startsWith(nom));
        return named.length === 2 ? named : null;
      });
      for (const file of files) {
        assert.ok(Buffer.byteLength(file) <= 255, `${Buffer.byteLength(file)} bytes: ${file}`);
        assert.ok(file.endsWith('.pdf'), file);
        assert.match(await finishedPdf(join(downloads, file)), /Pages:\s+1\n/);
      }
      assert.ok(files.some((f) => f.endsWith(' (2).pdf')), files.join('\n'));
      assert.equal(app.exitCode(), null, 'the program still runs');
      assert.equal(typeof (await call(app.driver, 'count_concours')).ok, 'number', 'the program still answers');
    });
  }

  for (const [what, over] of [
    ['5 rounds', { nom: 'Cinq parties', nb_parties: 5 }],
    ['17 deals', { nom: 'Dix-sept donnes', donnes_par_partie: 17, total_points_table: 2754 }],
  ]) {
    it(`${what}: the button is disabled, the red limit text to its left`, async () => {
      const button = await openNew(over);
      const limit = await page.find(`//*[normalize-space(.)=${xpathText(LIMIT_TEXT)}]`);
      const look = await page.exec(
        `const [b, t] = arguments; const rb = b.getBoundingClientRect(), rt = t.getBoundingClientRect();
         const [r, g, bl] = getComputedStyle(t).color.match(/[\\d.]+/g).map(Number);
         return { disabled: b.disabled, cursor: getComputedStyle(b).cursor, left: rt.right <= rb.left, red: r > 150 && g < 100 && bl < 100 };`,
        [element(button), element(limit)],
      );
      assert.deepEqual(look, { disabled: true, cursor: 'not-allowed', left: true, red: true });
      await page.screenshot(`score-sheet-limit-${what.replace(' ', '-')}`);
    });
  }
});
