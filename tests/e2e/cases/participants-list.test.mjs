// The participants list of an evening's registrations on a 1366 × 768 laptop: teams added
// one by one through the entry form, each new row in sight once saved, the list as tall as
// the page leaves it and shading the edges it scrolls past; a correction keeps the list
// where it stands. Screenshots go to artifacts/participants-list-*.png.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { resizeMain, until } from '../lib/harness.mjs';
import { ask, launchOnHome, x } from '../lib/parties.mjs';

const ENTER = '\uE007';
const entryForm = "//form[@aria-label='Inscription']";
const TEAMS = 16;

// The list's scroller, found from the row buttons it holds.
const SCROLLER = "document.querySelector(\"ul:has(> li button[aria-label^='Modifier '])\").parentElement";

/** Where row `n` stands against the list's visible box, and what else the list shows. */
const ROW_PLACE = `const scroller = ${SCROLLER};
  const row = scroller.querySelector('li:has(button[aria-label="Modifier ' + arguments[0] + '"])');
  const view = scroller.getBoundingClientRect();
  const box = row.getBoundingClientRect();
  return {
    inSight: box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5,
    outBy: Math.round(Math.max(0, view.top - box.top, box.bottom - view.bottom)),
    scrollTop: Math.round(scroller.scrollTop),
    cues: [...scroller.parentElement.querySelectorAll(':scope > [data-scroll-cue]')].map((c) => c.dataset.scrollCue),
  };`;

/** The heights that decide how much of the list shows. */
const LAYOUT = `const scroller = ${SCROLLER};
  const main = document.querySelector('main');
  const go = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Accéder au concours');
  const row = scroller.querySelector('li');
  return {
    list: scroller.getBoundingClientRect().height,
    row: row.getBoundingClientRect().height,
    // The page area scrolls only when what it holds is taller than it.
    pageScrolls: main.scrollHeight > main.clientHeight + 1,
    // From the bottom of "Accéder au concours" to the bottom of the page area.
    below: main.getBoundingClientRect().bottom - go.getBoundingClientRect().bottom,
  };`;

/**
 * Adds teams one by one through the entry form, from number `from`; gives those whose row
 * did not stand whole in sight once saved, with how far it stood out.
 */
async function addOneByOne(page, names, from = 1) {
  const outOfSight = [];
  for (const [i, [joueur1, joueur2]] of names.entries()) {
    const n = from + i;
    await page.type(`${entryForm}//input[@name='joueur1']`, joueur1);
    await page.type(`${entryForm}//input[@name='joueur2']`, `${joueur2}${ENTER}`);
    await page.find(`//li//button[@aria-label='Modifier ${n}']`);
    let place;
    try {
      await until(`team ${n} in sight`, async () => (place = await page.exec(ROW_PLACE, [n])).inSight, 10000);
    } catch {
      outOfSight.push(`${n}: ${place.outBy} px out`);
    }
  }
  return outOfSight;
}

describe('1366 × 768: the participants list of an evening', () => {
  let app;
  let driver;
  let page;
  let id;
  const nom = 'Concours du vendredi soir';

  before(async () => {
    ({ app, driver, page } = await launchOnHome());
    await resizeMain(driver, [1366, 768]);
    id = await ask(driver, 'create_concours', {
      data: {
        nom, lieu: 'Salle des fêtes', date: '2026-04-12', nb_parties: 4, min_points_equipe: 500, donnes_par_partie: 12,
        points_par_tour: 162, total_points_table: 1944, mode_participation: 'equipes', mode_tirage: 'classement', reglement: null,
      },
    });
    await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
    await page.click(`//li[@data-concours-id='${id}']`);
    await page.waitHeading(nom);
    await page.find("//p[normalize-space(.)='Aucun participant pour le moment.']");
  });
  after(() => app?.stop());

  it(`${TEAMS} teams added one by one: each new row stands in sight once saved`, async () => {
    const names = Array.from({ length: TEAMS }, (_, i) => [`Ann ${i + 1}`, `Bob ${i + 1}`]);
    const outOfSight = await addOneByOne(page, names);
    await page.screenshot('participants-list-16-added');
    const layout = await page.exec(LAYOUT);
    assert.deepEqual(outOfSight, [], `teams saved out of sight; ${JSON.stringify(layout)}`);
    assert.equal((await ask(driver, 'get_participants', { concoursId: id })).length, TEAMS);
  });

  it('the list takes the height the page leaves it, and shades the edges it scrolls past', async () => {
    const layout = await page.exec(LAYOUT);
    assert.equal(layout.pageScrolls, false, JSON.stringify(layout));
    // The panel reaches down to the page's bottom space and its own frame (24 + 17 px).
    assert.ok(layout.below <= 24 + 17, JSON.stringify(layout));
    assert.ok(layout.list >= 6 * layout.row, `${JSON.stringify(layout)}: fewer than six rows show`);
    // Scrolled to the last team: more lies above.
    await until('the cue above', async () => JSON.stringify((await page.exec(ROW_PLACE, [TEAMS])).cues) === '["above"]');
    await page.exec(`const s = ${SCROLLER}; s.scrollTop = 0; s.dispatchEvent(new Event('scroll'));`);
    await until('the cue below', async () => JSON.stringify((await page.exec(ROW_PLACE, [1])).cues) === '["below"]');
    await page.screenshot('participants-list-top');
  });

  it('a correction keeps the list where it stands', async () => {
    const before = await page.exec(ROW_PLACE, [1]);
    assert.equal(before.scrollTop, 0);
    await page.click("//li//button[@aria-label='Modifier 1']");
    await page.find(`${entryForm}${x.button('Enregistrer')}`);
    await page.retype(`${entryForm}//input[@name='joueur2']`, `Corrigé${ENTER}`);
    await page.find(`${entryForm}${x.button('Ajouter')}`);
    await until('the correction shown', async () =>
      (await page.exec(`return ${SCROLLER}.querySelector('li span').textContent;`)) === '1. Ann 1 & Corrigé');
    assert.equal((await page.exec(ROW_PLACE, [1])).scrollTop, 0);
  });
  it(`${TEAMS} teams with names on two lines: each new row whole in sight once saved, the list one height as it scrolls`, async (t) => {
    const longNom = 'Concours des noms composés';
    const longId = await ask(driver, 'create_concours', {
      data: {
        nom: longNom, lieu: 'Salle des fêtes', date: '2026-04-13', nb_parties: 4, min_points_equipe: 500, donnes_par_partie: 12,
        points_par_tour: 162, total_points_table: 1944, mode_participation: 'equipes', mode_tirage: 'classement', reglement: null,
      },
    });
    const openList = async () => {
      await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
      await page.click(`//li[@data-concours-id='${longId}']`);
      await page.waitHeading(longNom);
    };
    await openList();
    await page.find("//p[normalize-space(.)='Aucun participant pour le moment.']");
    const names = Array.from({ length: TEAMS }, (_, i) => [`Jean-Baptiste Lefèvre ${i + 1}`, `Marie-Thérèse d'Aubigné ${i + 1}`]);
    const outOfSight = await addOneByOne(page, names);
    await page.screenshot('participants-list-long-names');
    const lines = await page.exec(`const li = ${SCROLLER}.querySelector('li:last-child span');
      return Math.round(li.getBoundingClientRect().height / parseFloat(getComputedStyle(li).lineHeight));`);
    assert.equal(lines, 2, 'the names take two lines');

    // The page opened again (by way of the tournament list): no row drawn yet but those in sight.
    await openList();
    await page.find(`//li//button[@aria-label='Modifier ${TEAMS}']`);
    const heights = await page.heightsWhileScrolling(SCROLLER, 'scroller.scrollHeight');
    t.diagnostic(`out of sight once saved: [${outOfSight.join('; ')}]; list heights ${heights.join(', ')} px`);
    assert.deepEqual(outOfSight, [], 'teams saved out of sight');
    assert.ok(Math.max(...heights) - Math.min(...heights) <= 2, `the list's heights ${heights.join(', ')} px`);
  });
});
