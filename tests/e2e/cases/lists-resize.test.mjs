// Long lists while the window changes size: the window restored from maximised with its
// own button, then resized by the window manager (xdotool), and the side bar folded and
// unfolded. 60 teams whose names run from one short word to three lines: the participants
// list keeps its height and every row in sight stays where the scroll puts it, at every
// width; a corrected row and an added one stand whole in sight; on the rounds page, a
// message coming on a card of the last row leaves the field typed in where it stands.
// Screenshots go to artifacts/lists-resize-*.png.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { until } from '../lib/harness.mjs';
import { ask, launchOnHome, setUpTournament, x } from '../lib/parties.mjs';

const ENTER = '\uE007';
const TAB = '\uE004';
const CONTROL = '\uE009';
const BACKSPACE = '\uE003';
const entryForm = "//form[@aria-label='Inscription']";
const sideBar = "aside[aria-label='Menu principal']";

// Capitals, and the same names in narrow letters: texts of one length, of other widths.
const CAPITALS = ['WOLFGANG MAXIMILIAN WERNER', 'HORTENSE MADELEINE MWAMBA'];
const narrow = (name) => name.replace(/[A-Z]/g, (_, i) => 'il'[i % 2]);

/** The ten kinds of names, again and again: 60 teams. */
function teamNames(n) {
  return [
    () => [['Li', 'Bo', 'Al'][n % 3], ['Jo', 'Ed', 'Ty'][n % 3]],
    () => [`Jean-Baptiste Lefèvre-Delacourt ${n}`, `Marie-Thérèse d'Aubigné-Vasseur ${n}`],
    () => [`Αλέξανδρος Παπαδόπουλος ${n}`, `Ελευθερία Κωνσταντινίδου ${n}`],
    () => [`Владимир Константинопольский ${n}`, `Екатерина Преображенская ${n}`],
    () => [`Nguyễn Thị Minh Khai ${n}`, `Trần Hưng Đạo ${n}`],
    () => CAPITALS,
    () => CAPITALS.map(narrow),
    () => [`Marie-Christine Delacourt-Vasseur de la Tour d'Auvergne ${n}`, `Jean-Baptiste Lefebvre-Montmorency du Plessis-Bellière ${n}`],
    () => [`Anne ${n}`, `Paul ${n}`],
    () => [`Pierre-Édouard Chevalier ${n}`, `Anne-Sophie Dupont ${n}`],
  ][(n - 1) % 10]();
}
const TEAMS = 60;

const SCROLLER = "document.querySelector(\"ul:has(> li button[aria-label^='Modifier '])\").parentElement";
const ROW = (n) => `${SCROLLER}.querySelector('li:has(button[aria-label="Modifier ${n}"])')`;

/**
 * A pass through the whole list, from its foot to its top and back, a step of half its
 * height at a time, each read once the page has rendered twice: the list's heights, and
 * the rows in sight that moved otherwise than by the scroll (more than 2 px).
 */
const PASS = `const done = arguments[arguments.length - 1];
  const scroller = ${SCROLLER};
  const rendered = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const inSight = () => {
    const view = scroller.getBoundingClientRect();
    const rows = new Map();
    for (const li of scroller.querySelectorAll('li')) {
      const b = li.getBoundingClientRect();
      // Where the row stands in the list, whatever the scroll.
      if (b.bottom > view.top && b.top < view.bottom) rows.set(li.querySelector('span').textContent.split('.')[0], b.top - view.top + scroller.scrollTop);
    }
    return rows;
  };
  (async () => {
    scroller.scrollTop = scroller.scrollHeight;
    await rendered();
    const heights = [scroller.scrollHeight];
    const moved = [];
    let seen = inSight();
    const step = Math.floor(scroller.clientHeight / 2);
    for (const dir of [-1, 1]) {
      for (let i = 0; i < 400; i++) {
        const before = scroller.scrollTop;
        scroller.scrollTop += dir * step;
        await rendered();
        heights.push(scroller.scrollHeight);
        const now = inSight();
        for (const [row, top] of now) {
          const was = seen.get(row);
          if (was !== undefined && Math.abs(top - was) > 2) moved.push(row + ': ' + Math.round(top - was) + ' px');
        }
        seen = now;
        if (scroller.scrollTop === before) break;
      }
    }
    done({ heights, moved, scrolls: scroller.scrollHeight > scroller.clientHeight + 1 });
  })();`;

/** Where an element stands against a box (the list's, or the page area's): its pixels outside it. */
const OUT_OF = `const [el, box] = arguments;
  const r = el.getBoundingClientRect(), v = box.getBoundingClientRect();
  return Math.round(Math.max(0, v.top - r.top) + Math.max(0, r.bottom - v.bottom));`;

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

describe('60 teams, the window resized and the side bar folded', () => {
  let app;
  let driver;
  let page;
  let window;
  let concours;
  let rounds;

  /** The main window given this size by the window manager; waits for the page to have it. */
  const resize = async ([width, height]) => {
    xdotool('windowsize', window, String(width), String(height));
    await until(`a page of ${width} × ${height}`, async () => {
      const [w, h] = await page.exec('return [innerWidth, innerHeight];');
      return w === width && h === height;
    });
  };
  const sideBarWidth = () => page.exec(`return document.querySelector("${sideBar}").getBoundingClientRect().width;`);
  const fold = async (label, width) => {
    await page.click(`//button[@aria-label='${label}']`);
    await until(`the side bar ${width} px wide`, async () => (await sideBarWidth()) === width);
  };
  const openList = async () => {
    await page.click(`//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']`);
    await page.click(`//li[@data-concours-id='${concours.id}']`);
    await page.waitHeading(concours.nom);
    await page.find(`//li//button[@aria-label='Modifier ${TEAMS}']`);
  };
  const element = async (script) => page.exec(`return ${script};`);

  before(async () => {
    ({ app, driver, page } = await launchOnHome());
    concours = { nom: 'Soixante équipes de tous les noms' };
    concours.id = await ask(driver, 'create_concours', {
      data: {
        nom: concours.nom, lieu: 'Salle des fêtes', date: '2026-04-12', nb_parties: 4, min_points_equipe: 500, donnes_par_partie: 12,
        points_par_tour: 162, total_points_table: 1944, mode_participation: 'equipes', mode_tirage: 'classement', reglement: null,
      },
    });
    for (let n = 1; n <= TEAMS; n++) {
      const [joueur1, joueur2] = teamNames(n);
      await ask(driver, 'add_participant', { concoursId: concours.id, numero: n, joueur1, joueur2 });
    }
    const { id } = await setUpTournament(driver, { nom: 'Vingt tables', count: 40 });
    await ask(driver, 'create_parties', { concoursId: id, nbParties: 4 });
    const [first] = await ask(driver, 'get_parties', { concoursId: id });
    await ask(driver, 'effectuer_tirage', { partieId: first.id });
    rounds = { id, nom: 'Vingt tables' };

    // Maximised by the splash: restored with its own button, then sized by the window manager.
    await page.click("//button[@aria-label='Restaurer']");
    await page.find("//button[@aria-label='Agrandir']");
    window = xdotool('search', '--onlyvisible', '--name', '^Concours de belote$').split('\n')[0];
    xdotool('windowmove', window, '0', '0');
    await resize([1366, 768]);
  });
  after(() => app?.stop());

  it('names of one length in capitals and in narrow letters each hold the height they are drawn at', async () => {
    await openList();
    // Rows far below, never drawn since the list opened: the height each holds, then drawn.
    const rows = [46, 47];
    const held = await Promise.all(rows.map((n) => element(`${ROW(n)}.getBoundingClientRect().height`)));
    const drawn = [];
    for (const n of rows) {
      drawn.push(await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const row = ${ROW(n)};
        row.scrollIntoView({ block: 'nearest' });
        requestAnimationFrame(() => requestAnimationFrame(() => done(row.getBoundingClientRect().height)));`, []));
    }
    const texts = await Promise.all(rows.map((n) => element(`${ROW(n)}.querySelector('span').textContent.length`)));
    assert.equal(texts[0], texts[1], 'texts of one length');
    assert.notEqual(drawn[0], drawn[1], 'of other heights once drawn');
    assert.deepEqual(held.map(Math.round), drawn.map(Math.round), `held ${held} px, drawn ${drawn} px`);
  });

  it('after each size change and the side bar folded and unfolded, the list keeps its height and every row in sight stays where the scroll puts it', async (t) => {
    const steps = [
      ['1366 × 768', () => resize([1366, 768])],
      ['1920 × 1080', () => resize([1920, 1080])],
      ['1280 × 720', () => resize([1280, 720])],
      ['1000 × 600', () => resize([1000, 600])],
      ['1366 × 768 again', () => resize([1366, 768])],
      ['folded', () => fold('Replier le menu', 64)],
      ['unfolded', () => fold('Déplier le menu', 256)],
    ];
    const faults = [];
    for (const [label, step] of steps) {
      await step();
      const { heights, moved, scrolls } = await driver.executeAsyncScript(PASS, []);
      const spread = Math.max(...heights) - Math.min(...heights);
      t.diagnostic(`${label}: list heights ${Math.min(...heights)}–${Math.max(...heights)} px over ${heights.length} steps, ${moved.length} rows moved`);
      if (!scrolls) faults.push(`${label}: the list does not scroll within its card`);
      if (spread > 2) faults.push(`${label}: list heights ${Math.min(...heights)}–${Math.max(...heights)} px`);
      if (moved.length) faults.push(`${label}: rows moved ${moved.slice(0, 6).join(', ')}${moved.length > 6 ? ` (${moved.length} in all)` : ''}`);
      if (label !== '1366 × 768') await page.screenshot(`lists-resize-${label.replaceAll(' ', '')}`);
    }
    assert.deepEqual(faults, []);
  });

  it('a row at the list\'s lower edge corrected to three lines stands whole in sight', async () => {
    const n = 59; // one line
    await page.exec(`const s = ${SCROLLER}, r = ${ROW(n)};
      s.scrollTop += r.getBoundingClientRect().bottom - s.getBoundingClientRect().bottom;`);
    await until(`row ${n} at the lower edge`, async () => (await page.exec(OUT_OF, [await rowElement(n), await scrollerElement()])) === 0);
    await page.click(`//li//button[@aria-label='Modifier ${n}']`);
    await page.find(`${entryForm}${x.button('Enregistrer')}`);
    const longer = 'Paul-Henri de la Roche-Aymon du Mesnil-Saint-Denis et de Montmorency-Laval';
    await page.retype(`${entryForm}//input[@name='joueur2']`, `${longer}${ENTER}`);
    await until('the correction shown', async () => (await element(`${ROW(n)}.querySelector('span').textContent`)).endsWith(longer));
    const lines = await element(`(() => { const s = ${ROW(n)}.querySelector('span'); return Math.round(s.getBoundingClientRect().height / parseFloat(getComputedStyle(s).lineHeight)); })()`);
    assert.equal(lines, 3, 'the corrected name takes three lines');
    let out;
    try {
      await until('the corrected row whole in sight', async () => (out = await page.exec(OUT_OF, [await rowElement(n), await scrollerElement()])) === 0, 5000);
    } catch {
      assert.fail(`the corrected row cut by ${out} px`);
    }
  });

  it('1000 × 600: a team added shows its row in the list\'s card while the entry field keeps the focus in sight', async () => {
    await resize([1000, 600]);
    await page.click(`${entryForm}//input[@name='joueur1']`);
    await page.type(`${entryForm}//input[@name='joueur1']`, 'Ann');
    await page.type(`${entryForm}//input[@name='joueur2']`, `Bob${ENTER}`);
    const added = TEAMS + 1;
    await page.find(`//li//button[@aria-label='Modifier ${added}']`);
    let place;
    try {
      await until('the new row and the entry field in sight', async () => {
        place = await page.exec(`const [row, area] = arguments;
          const out = (el, box) => { const r = el.getBoundingClientRect(), v = box.getBoundingClientRect();
            return Math.round(Math.max(0, v.top - r.top) + Math.max(0, r.bottom - v.bottom)); };
          const focus = document.activeElement;
          return { rowInList: out(row, ${SCROLLER}), rowInPage: out(row, area), field: focus?.name ?? null, fieldInPage: out(focus, area),
            listScrolls: ${SCROLLER}.scrollHeight > ${SCROLLER}.clientHeight + 1 };`, [await rowElement(added), await element("document.querySelector('main')")]);
        return place.rowInList === 0 && place.rowInPage === 0 && place.field === 'joueur1' && place.fieldInPage === 0 && place.listScrolls;
      }, 5000);
    } catch {
      assert.fail(`after the addition: ${JSON.stringify(place)}`);
    }
    await page.screenshot('lists-resize-added-1000x600');
  });

  for (const size of [[1366, 768], [1920, 1080]]) {
    it(`${size.join(' × ')}, rounds page: a message on a card of the last row leaves the field typed in where it stands`, async () => {
      await resize(size);
      await page.openRounds(rounds.id, rounds.nom);
      await page.find(x.card(20));
      // From the field before it, with Tab, as the organiser goes from table to table.
      await page.exec('document.evaluate(arguments[0], document).iterateNext().focus();', [x.score(19, 'b')]);
      const keys = (list) => driver.performActions([{ type: 'key', id: 'kb', actions: list.flatMap((k) =>
        Array.isArray(k) ? [...k.map((c) => ({ type: 'keyDown', value: c })), ...[...k].reverse().map((c) => ({ type: 'keyUp', value: c }))]
          : [{ type: 'keyDown', value: k }, { type: 'keyUp', value: k }]) }]);
      await keys([TAB]);
      const field = () => page.exec(`const f = document.activeElement;
        return f.closest('section')?.getAttribute('aria-label') === 'Table 20' ? Math.round(f.getBoundingClientRect().top) : null;`);
      const steady = async (what) => {
        let last = null;
        return until(what, async () => {
          const now = await field();
          const same = now !== null && now === last;
          last = now;
          return same ? now : null;
        });
      };
      const at = await steady('the field of table 20 in place');
      await keys([...'11,34']);
      await page.find(`${x.card(20)}//p[@role='alert']`);
      await page.screenshot(`lists-resize-last-card-${size.join('x')}`);
      const withMessage = await steady('the field at rest with the message');
      await keys([[CONTROL, 'a'], BACKSPACE]);
      await page.gone(`${x.card(20)}//p[@role='alert']`);
      const mended = await steady('the field at rest once mended');
      assert.deepEqual([withMessage - at, mended - at], [0, 0], `the field moved by ${withMessage - at} px with the message, ${mended - at} px once mended`);
    });
  }

  const rowElement = async (n) => element(ROW(n));
  const scrollerElement = async () => element(SCROLLER);
});
