// One look across the windows on the real program: the splash's spinner size, one font
// stack for the splash, the pages and the toasts, a header of one height on every page,
// and the toasts at the bottom centre of the page area. Screenshots go to artifacts/.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launch, switchTo, until } from '../lib/harness.mjs';
import { pageOf } from '../lib/page.mjs';
import { callOk, openTournament } from '../lib/salle.mjs';

const entry = (label) => `//aside[@aria-label='Menu principal']//button[normalize-space(.)='${label}']`;

/** The computed font stack of the first element a selector names. */
const fontOf = (page, selector) =>
  page.exec('return getComputedStyle(document.querySelector(arguments[0])).fontFamily;', [selector]);

/** An element's box: { left, top, right, bottom, width, height }. */
const boxOf = (page, selector) =>
  page.exec('return document.querySelector(arguments[0]).getBoundingClientRect().toJSON();', [selector]);

describe('one look', () => {
  let app;
  let page;
  let splashFont;

  before(async () => {
    app = await launch();
    await switchTo(app.driver, 'splash');
    page = pageOf(app.driver);
  });
  after(() => app?.stop());

  it('the splash: a 0.75rem spinner under the status line', async () => {
    await page.find("//span[@role='status']");
    const rem = parseFloat(await page.exec('return getComputedStyle(document.documentElement).fontSize;'));
    // Its own size (it turns, so its bounding box is larger most of the time).
    const size = await page.exec("const s = document.querySelector(\"span[role='status']\"); return [s.offsetWidth, s.offsetHeight];");
    assert.deepEqual(size, [0.75 * rem, 0.75 * rem]);
    splashFont = await fontOf(page, 'p');
    await page.screenshot('look-splash');
    assert.deepEqual(await page.refusals(), []);
  });

  it('the pages use the splash status line’s font stack, the header keeps its height on every page', async () => {
    await switchTo(app.driver, 'main', 30000);
    page = pageOf(app.driver);
    await page.waitHeading('Accueil');
    await page.find("//header//p[normalize-space(.)='Bienvenue 👋']");
    assert.equal(await fontOf(page, 'header h1'), splashFont);
    assert.equal(await fontOf(page, 'header p'), splashFont);
    assert.equal(await fontOf(page, 'aside button'), splashFont);
    const dashboard = await boxOf(page, 'header');
    await page.screenshot('look-dashboard');

    for (const [label, heading] of [['Concours', 'Concours'], ['Paramètres', 'Paramètres']]) {
      await page.click(entry(label));
      await page.waitHeading(heading);
      await page.find("//nav[@aria-label='Fil d’Ariane']");
      assert.equal((await boxOf(page, 'header')).height, dashboard.height, `the header on ${label}`);
      assert.equal(await fontOf(page, "nav[aria-label='Fil d’Ariane']"), splashFont);
    }
  });

  it('a toast: bottom centre of the page area, in the same font', async () => {
    const id = await callOk(app.driver, 'create_concours', {
      data: {
        nom: 'Belote du jeudi', lieu: 'Salle des fêtes', date: '2025-04-12', nb_parties: 2, min_points_equipe: 0,
        donnes_par_partie: 12, points_par_tour: 162, total_points_table: 1000, mode_participation: 'equipes',
        mode_tirage: 'aleatoire', reglement: null,
      },
    });
    await openTournament(app.driver, id);
    await page.click("//button[normalize-space()='Écran salle']"); // its toast: "Écran salle ouvert"
    const area = await boxOf(page, 'main');
    // Once it has slid into place.
    let last = null;
    const toast = await until('the toast in place', async () => {
      const box = await page.exec("const t = document.querySelector('[data-sonner-toast]'); return t && t.getBoundingClientRect().toJSON();");
      if (!box) return null;
      const still = last && box.top === last.top && box.left === last.left;
      last = box;
      return still ? box : null;
    });
    await page.screenshot('look-toast');
    const centre = (b) => (b.left + b.right) / 2;
    assert.ok(Math.abs(centre(toast) - centre(area)) <= 1, `toast centred at ${centre(toast)}, page area at ${centre(area)}`);
    // At the bottom, above the pages' footer row of buttons.
    assert.ok(toast.bottom <= area.bottom - 80 && toast.bottom >= area.bottom - 128, `toast bottom ${toast.bottom}, page area bottom ${area.bottom}`);
    assert.equal(await fontOf(page, '[data-sonner-toast]'), splashFont);
    // The kit's and the toasts' styles, and the chunks loaded on the way, came within the policy.
    assert.deepEqual(await page.refusals(), []);
  });
});
