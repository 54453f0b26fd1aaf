// The pages at the window sizes of the laptops and screens of a hall (1280 × 720,
// 1366 × 768, 1920 × 1080): on the real program, the boxes of what the pages show are
// measured, and nothing may overlap or be cut. Screenshots go to artifacts/sizes-*.png.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { resizeMain, until } from '../lib/harness.mjs';
import { ask, launchOnHome, setUpTournament, x } from '../lib/parties.mjs';
import { prepareTournament, rankedTournament } from '../lib/salle.mjs';

const element = (id) => ({ 'element-6066-11e4-a52e-4f735466cecf': id });

const SIZES = [
  [1280, 720],
  [1366, 768],
  [1920, 1080],
];

/**
 * What overlaps or is cut among the parts of each element that `boxes` names: its text
 * (the box of the text itself, which may run out of its element) or its element's box.
 * Each part must stay inside its container, and no two parts may cross.
 */
const BOX_FAULTS = `return (async (containerSelector, partSelector) => {
  const boxOf = (el) => {
    if (el.matches('input, textarea, button')) return el.getBoundingClientRect();
    const r = document.createRange();
    r.selectNodeContents(el);
    return r.getBoundingClientRect();
  };
  const name = (el) => (el.matches('input') ? 'field ' + (el.id || el.name) : JSON.stringify(el.textContent.trim()));
  const faults = [];
  // A box far off screen may be left unlaid until it comes near the view: each is
  // measured once shown, as the organiser sees it.
  const shown = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  for (const c of document.querySelectorAll(containerSelector)) {
    c.scrollIntoView({ block: 'center' });
    await shown();
    const outer = c.getBoundingClientRect();
    const parts = [...c.querySelectorAll(partSelector)].map((el) => ({ el, box: boxOf(el) }));
    const where = c.getAttribute('aria-label') ?? c.tagName;
    for (const p of parts) {
      const b = p.box;
      if (b.left < outer.left - 0.5 || b.right > outer.right + 0.5 || b.top < outer.top - 0.5 || b.bottom > outer.bottom + 0.5)
        faults.push(where + ': ' + name(p.el) + ' runs out of its card');
    }
    for (let i = 0; i < parts.length; i++)
      for (let j = i + 1; j < parts.length; j++) {
        const [a, b] = [parts[i].box, parts[j].box];
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 0.5 && h > 0.5) faults.push(where + ': ' + name(parts[i].el) + ' overlaps ' + name(parts[j].el) + ' by ' + w.toFixed(1) + ' px');
      }
  }
  return faults;
})(...arguments);`;

describe('every window size', () => {
  let app;
  let driver;
  let page;
  const tournaments = {};

  before(async () => {
    ({ app, driver, page } = await launchOnHome());
    // Twelve tables in either mode: two-digit table titles and participant numbers.
    for (const [mode, count] of [['equipes', 24], ['individuel', 48]]) {
      const nom = mode === 'equipes' ? 'Équipes du samedi' : 'Individuel du dimanche';
      const { id } = await setUpTournament(driver, { nom, mode, count, nbParties: 2 });
      await ask(driver, 'create_parties', { concoursId: id, nbParties: 2 });
      const [first] = await ask(driver, 'get_parties', { concoursId: id });
      await ask(driver, 'effectuer_tirage', { partieId: first.id });
      tournaments[mode] = { id, nom };
    }
    const nom = 'Résultats du lundi';
    tournaments.results = { id: (await prepareTournament(driver, { nom, teams: 24, rounds: 1 })).id, nom };
    // Rank 11 held by team 7, in a ranking whose ranks have two digits at most, and in one
    // where three-digit ranks stand beside three-digit numbers; names long enough that the
    // names' column takes all the room it can.
    const players = (n) => [`Marie-Christine Delacourt-Vasseur ${n}`, `Jean-Baptiste Lefebvre ${n}`];
    for (const [key, nom, teams] of [['ranked16', 'Classement à seize', 16], ['ranked120', 'Classement à cent vingt', 120]]) {
      const byRank = Array.from({ length: teams }, (_, i) => i + 1);
      [byRank[6], byRank[10]] = [11, 7];
      tournaments[key] = { id: (await rankedTournament(driver, { nom, teams, byRank, players })).id, nom };
    }
  });
  after(() => app?.stop());

  for (const size of SIZES) {
    for (const mode of ['equipes', 'individuel']) {
      it(`${size.join(' × ')}, ${mode}: the score cards' titles, labels and fields neither overlap nor leave their card`, async () => {
        await resizeMain(driver, size);
        const { id, nom } = tournaments[mode];
        await page.openRounds(id, nom);
        await page.find(x.card(12));
        const faults = await page.exec(BOX_FAULTS, ["section[aria-label^='Table ']", 'section > div > span, label, input, section > p']);
        await page.exec("document.querySelector('main').scrollTop = 0;");
        await page.screenshot(`sizes-parties-${mode}-${size.join('x')}`);
        assert.deepEqual(faults, []);
      });
    }
  }

  // The smallest window the program allows, where the rounds page stacks its areas, too.
  for (const size of [[1000, 600], ...SIZES]) {
    it(`${size.join(' × ')}: "Valider les scores" whole in the window at the top and at the foot of the cards`, async () => {
      await resizeMain(driver, size);
      const { id, nom } = tournaments.equipes;
      await page.openRounds(id, nom);
      await page.find(x.card(12));
      for (const where of ['top', 'end']) {
        const cut = await page.buttonCutAt(where);
        await page.screenshot(`sizes-actions-${where}-${size.join('x')}`);
        assert.equal(cut, 0, `${where}: the button cut by ${cut} px`);
      }
    });
  }

  // What the organiser sees of a panel that scrolls without a bar: the shades at its edges.
  const cues = (panel) => page.exec(`const box = document.querySelector(arguments[0]).closest('[class*="relative"]');
    return [...box.querySelectorAll(':scope > [data-scroll-cue]')].map((c) => c.dataset.scrollCue);`, [panel]);
  const scrollTo = (panel, where) => page.exec(`const s = document.querySelector(arguments[0]).parentElement;
    s.scrollTop = arguments[1] === 'end' ? s.scrollHeight : 0; s.dispatchEvent(new Event('scroll'));`, [panel, where]);

  for (const size of SIZES) {
    it(`${size.join(' × ')}: the creation form and the participants list show where they go on; the counter is never cut`, async () => {
      await resizeMain(driver, size);
      await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
      await page.click(x.button('Nouveau concours'));
      const form = '#concours-form > div > div > section';
      await page.find("//form[@id='concours-form']//textarea");
      const [overflows, counterInside] = await page.exec(`const s = document.querySelector(arguments[0]).parentElement;
        const counter = [...s.querySelectorAll('p')].find((p) => p.textContent.includes('caractères')).getBoundingClientRect();
        const view = s.getBoundingClientRect();
        return [s.scrollHeight > s.clientHeight + 1, counter.top >= view.top && counter.bottom <= view.bottom];`, [form]);
      // The whole form fits a 1920 × 1080 screen; smaller ones scroll, and say so.
      assert.equal(overflows, size[1] < 1080, 'the form scrolls');
      await until('the cues of the form', async () => JSON.stringify(await cues(form)) === JSON.stringify(overflows ? ['below'] : []));
      if (overflows) {
        assert.equal(counterInside, false);
        await scrollTo(form, 'end');
        await until('the form scrolled to its end', async () => JSON.stringify(await cues(form)) === JSON.stringify(['above']));
        await page.screenshot(`sizes-concours-new-end-${size.join('x')}`);
      } else {
        assert.equal(counterInside, true, 'the counter is inside the panel');
        await page.screenshot(`sizes-concours-new-${size.join('x')}`);
      }

      const { id, nom } = tournaments.results;
      await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
      await page.click(`//li[@data-concours-id='${id}']`);
      await page.waitHeading(nom);
      const list = "ul:has(> li button[aria-label^='Modifier '])";
      await page.find("//li//button[@aria-label='Modifier 24']");
      await until('the cue of the list', async () => JSON.stringify(await cues(list)) === JSON.stringify(['below']));
      await scrollTo(list, 'end');
      await until('the list scrolled to its end', async () => JSON.stringify(await cues(list)) === JSON.stringify(['above']));
    });
  }

  // Per row of the ranking table: the rank's and the number's texts, and the room between
  // the boxes of their glyphs against the text's size.
  const RANK_NUMBER_GAPS = `return [...document.querySelectorAll('table tbody tr')].map((tr) => {
    const [rank, number] = [...tr.querySelectorAll('td')].slice(0, 2).map((td) => {
      const r = document.createRange();
      r.selectNodeContents(td);
      return { text: td.textContent, box: r.getBoundingClientRect(), size: parseFloat(getComputedStyle(td).fontSize) };
    });
    return { rank: rank.text, number: number.text, gap: number.box.left - rank.box.right, size: rank.size,
      sameLine: Math.abs(rank.box.top - number.box.top) < 1 };
  });`;

  it('1366 × 768: rank and number stand apart in every row of the provisional ranking and of the final results', async () => {
    await resizeMain(driver, [1366, 768]);
    for (const key of ['ranked16', 'ranked120']) {
      const { id, nom } = tournaments[key];
      const ranking = await ask(driver, 'get_classement_partie', { concoursId: id, partieNumero: 1 });
      await page.openRounds(id, nom);
      for (const [panel, pill] of [['Résultats du concours', null], ['Classement provisoire', 'Partie 1']]) {
        if (pill) await page.click(x.pill(pill));
        await page.find(`//h2[normalize-space(.)=${JSON.stringify(panel)}]`);
        await page.find(`(//table//tbody/tr)[${ranking.length}]`);
        const rows = await page.exec(RANK_NUMBER_GAPS);
        await page.screenshot(`sizes-ranking-${key}-${pill ? 'provisional' : 'final'}-1366x768`);
        assert.deepEqual(rows.map((r) => [r.rank, r.number]), ranking.map((e) => [`#${e.rang}`, String(e.numero)]));
        assert.ok(rows.some((r) => r.rank === '#11' && r.number === '7'), 'the row of rank 11 and team 7');
        // Half the text's size at least: a word space of this font is about a third of it.
        const crowded = rows.filter((r) => !r.sameLine || r.gap < r.size / 2).map((r) => `${r.rank} ${r.number}: ${r.gap.toFixed(1)} px`);
        assert.deepEqual(crowded, [], `${panel} of ${nom}`);
      }
    }
  });

  it('1366 × 768, final results: prizes recorded one after the other with Enter; no notification meets the field the focus moves to', async () => {
    await resizeMain(driver, [1366, 768]);
    const { id, nom } = tournaments.ranked16;
    await page.openRounds(id, nom);
    await page.find("//h2[normalize-space(.)='Résultats du concours']");
    const focusedRow = () => page.exec("return [...document.querySelectorAll('input[name=lot]')].indexOf(document.activeElement);");
    for (let row = 1; row <= 10; row++) {
      await page.keys(x.prize(row), `Lot ${row}\uE007`);
      await until(`the focus in prize field ${row + 1}`, async () => (await focusedRow()) === row);
      // Measured once the notifications have come to rest.
      const meets = await until('the notifications at rest', () => page.exec(`
        const toasts = [...document.querySelectorAll('[data-sonner-toast]')];
        if (!toasts.some((t) => t.textContent.includes('Lot enregistré !'))) return null;
        if (document.getAnimations().some((a) => toasts.some((t) => t.contains(a.effect?.target ?? null)))) return null;
        const f = document.activeElement.getBoundingClientRect();
        return toasts.map((t) => {
          const r = t.getBoundingClientRect();
          return Math.min(r.right, f.right) > Math.max(r.left, f.left) && Math.min(r.bottom, f.bottom) > Math.max(r.top, f.top)
            ? t.textContent + ' meets the field' : null;
        });`));
      if (row === 6) await page.screenshot('sizes-results-prizes-1366x768');
      assert.deepEqual(meets.filter(Boolean), [], `after the prize of row ${row}`);
      assert.equal(meets.length, 1, 'one notification, the latest');
    }
    const lots = (await ask(driver, 'get_participants', { concoursId: id })).map((p) => p.lot).filter(Boolean);
    assert.equal(lots.length, 10);
  });

  it('1366 × 768, final results: a click on any part of a row’s ✓ saves its prize; the header stays above the rows', async () => {
    await resizeMain(driver, [1366, 768]);
    const { id, nom } = tournaments.results;
    await page.openRounds(id, nom);
    await page.find("//h2[normalize-space(.)='Résultats du concours']");
    const [first] = await ask(driver, 'get_classement_partie', { concoursId: id, partieNumero: 1 });
    await page.keys(x.prize(1), 'Un jambon');
    // At the button's right edge, where the list's scroll bar stands when the pointer is over it.
    const check = await page.find("(//table//tbody/tr)[1]//button[@aria-label='Enregistrer le lot']");
    const { width } = await driver.getElementRect(check);
    await driver.performActions([
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', origin: element(check), x: Math.floor(width / 2) - 2, y: 0, duration: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ] },
    ]);
    await driver.releaseActions();
    await page.find(x.toast('Lot enregistré !'));
    await until('the prize stored', async () =>
      (await ask(driver, 'get_participants', { concoursId: id })).find((p) => p.id === first.participant_id)?.lot === 'Un jambon');

    // Scrolled, the header's cells are what the pointer finds over them, not a row's label or field.
    const covered = await page.exec(`
      const scroller = document.querySelector('table').parentElement;
      scroller.scrollTop = 150;
      return new Promise((done) => requestAnimationFrame(() => done(
        [...document.querySelectorAll('thead th')].map((th) => {
          const r = th.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return th.contains(hit) ? null : th.textContent + ' under ' + (hit?.textContent ?? hit?.tagName);
        }).filter(Boolean))));`);
    assert.ok(await page.exec("return document.querySelector('table').parentElement.scrollTop;") > 0, 'the list scrolls');
    await page.screenshot('sizes-results-scrolled-1366x768');
    assert.deepEqual(covered, []);
  });
});
