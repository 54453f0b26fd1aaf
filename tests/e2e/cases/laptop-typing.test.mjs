// An evening's scores typed on a 1366 × 768 laptop with the keyboard alone: the card of
// the field that has the focus stands whole in sight, its messages included, "Valider les
// scores" stays whole in the window, and the cards' list keeps its height while a round
// is scrolled through for the first time. Screenshots go to artifacts/laptop-*.png.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { resizeMain, until } from '../lib/harness.mjs';
import { ask, BUTTON_CUT, launchOnHome, setUpTournament, x } from '../lib/parties.mjs';

const TAB = '\uE004';
const SHIFT = '\uE008';
const CONTROL = '\uE009';
const BACKSPACE = '\uE003';
const TABLES = 20;

/** Real key presses, one after the other, to whatever has the focus. */
function press(driver, keys) {
  const actions = [];
  for (const k of keys) {
    if (Array.isArray(k)) {
      // A chord: held in order, released in reverse.
      for (const c of k) actions.push({ type: 'keyDown', value: c });
      for (const c of [...k].reverse()) actions.push({ type: 'keyUp', value: c });
    } else actions.push({ type: 'keyDown', value: k }, { type: 'keyUp', value: k });
  }
  return driver.performActions([{ type: 'key', id: 'kb', actions }]);
}
const typeText = (driver, text) => press(driver, [...text]);
const selectAllDelete = (driver) => press(driver, [[CONTROL, 'a'], BACKSPACE]);

/**
 * Where the focused field's card stands: the card's pixels outside the page area or under
 * the validation button (cut), the same for its messages, and the button's pixels outside
 * the window or the page area.
 */
const SIGHT = `const main = document.querySelector('main');
  const view = main.getBoundingClientRect();
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Valider les scores');
  const bar = button.getBoundingClientRect();
  const cutOf = (r) => {
    let cut = Math.max(0, view.top - r.top) + Math.max(0, r.bottom - view.bottom);
    const across = Math.min(r.right, bar.right) - Math.max(r.left, bar.left);
    const down = Math.min(r.bottom, bar.bottom) - Math.max(r.top, bar.top);
    if (across > 0 && down > 0) cut += down;
    return Math.round(Math.min(cut, r.height));
  };
  const field = document.activeElement;
  const card = field?.closest("section[aria-label^='Table ']");
  const inputs = card ? [...card.querySelectorAll('input')] : [];
  return {
    at: card ? card.getAttribute('aria-label') + ' ' + 'ab'[inputs.indexOf(field)] : null,
    card: card ? cutOf(card.getBoundingClientRect()) : null,
    messages: card ? [...card.querySelectorAll('p')].map((p) => [p.textContent, cutOf(p.getBoundingClientRect())]) : [],
    button: ${BUTTON_CUT},
    scrollTop: Math.round(main.scrollTop),
  };`;

describe('1366 × 768: a round of 20 tables typed with the keyboard', () => {
  let app;
  let driver;
  let page;
  const tournaments = {};

  before(async () => {
    ({ app, driver, page } = await launchOnHome());
    await resizeMain(driver, [1366, 768]);
    for (const nom of ['Concours du jeudi', 'Concours du vendredi']) {
      const { id } = await setUpTournament(driver, { nom, count: 2 * TABLES, nbParties: 4 });
      await ask(driver, 'create_parties', { concoursId: id, nbParties: 4 });
      const [first] = await ask(driver, 'get_parties', { concoursId: id });
      await ask(driver, 'effectuer_tirage', { partieId: first.id });
      tournaments[nom] = { id, nom, partieId: first.id };
    }
    // Cards of every state, so of different heights, in a round the page has never shown.
    const thursday = tournaments['Concours du jeudi'];
    const tables = await ask(driver, 'get_tables', { partieId: thursday.partieId });
    const scores = [[900, 1044], [450, 1494], [900, null], [900, 900], [null, null]];
    for (const [i, t] of tables.entries()) {
      const [scoreA, scoreB] = scores[i % scores.length];
      await ask(driver, 'update_table_score', { id: t.id, scoreA, scoreB });
    }
  });
  after(() => app?.stop());

  it('the cards keep the list at one height before, during and after the first scroll through a round', async (t) => {
    const { id, nom } = tournaments['Concours du jeudi'];
    await page.openRounds(id, nom);
    await page.find(x.card(TABLES));
    await page.screenshot('laptop-list-top');
    const heights = await page.heightsWhileScrolling(
      "document.querySelector('main')",
      `document.querySelector("section[aria-label^='Table ']").parentElement.getBoundingClientRect().height`,
      { back: true },
    );
    const spread = Math.max(...heights) - Math.min(...heights);
    t.diagnostic(`list heights ${heights.join(', ')} px`);
    assert.ok(spread <= 2, `list heights ${heights.join(', ')} px: ${spread} px apart`);
  });

  it('Tab, mistakes and Shift+Tab: the focused card, its messages and "Valider les scores" whole in sight', async (t) => {
    const { id, nom } = tournaments['Concours du vendredi'];
    await page.openRounds(id, nom);
    await page.find(x.card(TABLES));
    const faults = [];
    let worst = { card: 0, button: 0, message: 0 };
    /** Waits for the focus at `at`, then for its card and the button whole in sight; notes what is cut. */
    const check = async (at, label) => {
      await until(`the focus at ${at}`, async () => (await page.exec(SIGHT)).at === at, 5000);
      let seen;
      try {
        await until(`${label}: all in sight`, async () => {
          seen = await page.exec(SIGHT);
          return seen.card === 0 && seen.button === 0 && seen.messages.every(([, cut]) => cut === 0);
        }, 1500);
      } catch {
        faults.push(`${label}: card cut ${seen.card} px, button cut ${seen.button} px, ` +
          `messages ${JSON.stringify(seen.messages)} (scrollTop ${seen.scrollTop})`);
        worst = {
          card: Math.max(worst.card, seen.card),
          button: Math.max(worst.button, seen.button),
          message: Math.max(worst.message, ...seen.messages.map(([, cut]) => cut)),
        };
      }
    };
    const score = (n, side) => String(side === 'a' ? 900 + n : 1044 - n);
    // A mistake typed in a field, read whole, then mended; the message each leaves.
    const mistakes = new Map([
      ['Table 9 a', ['11,34', 'Score non enregistré : nombre entier attendu.']],
      ['Table 16 b', ['13840', 'Total incorrect']],
      ['Table 19 a', ['11,34', 'Score non enregistré : nombre entier attendu.']],
    ]);

    await page.click(x.score(1, 'a'));
    for (let n = 1; n <= TABLES; n++) {
      for (const side of ['a', 'b']) {
        const at = `Table ${n} ${side}`;
        await check(at, `${at} focused`);
        const mistake = mistakes.get(at);
        if (mistake) {
          const [typed, message] = mistake;
          await typeText(driver, typed);
          await until(`${at}: "${message}"`, async () => (await page.exec(SIGHT)).messages.some(([t]) => t.includes(message)), 5000);
          if (n === 19) await page.screenshot('laptop-mistake');
          await check(at, `${at} with "${typed}"`);
          await selectAllDelete(driver);
        }
        await typeText(driver, score(n, side));
        await check(at, `${at} typed`);
        if (n < TABLES || side === 'a') await press(driver, [TAB]);
      }
    }
    for (let n = 1; n <= TABLES; n++) await page.waitEtat(n, 'finished');
    await page.find(`${x.button('Valider les scores')}[not(@disabled)]`);
    await page.screenshot('laptop-typed');
    // Back up the round, a field at a time.
    for (let n = TABLES; n > TABLES / 2; n--) {
      for (const side of n === TABLES ? ['a'] : ['b', 'a']) {
        await press(driver, [[SHIFT, TAB]]);
        await check(`Table ${n} ${side}`, `Table ${n} ${side} reached back`);
      }
    }
    t.diagnostic(`worst cuts (px) ${JSON.stringify(worst)}, ${faults.length} faults`);
    assert.deepEqual(faults, [], `worst cuts ${JSON.stringify(worst)}`);
    assert.deepEqual(
      (await ask(driver, 'get_tables', { partieId: tournaments['Concours du vendredi'].partieId })).map((t) => [t.score_a, t.score_b]),
      Array.from({ length: TABLES }, (_, i) => [Number(score(i + 1, 'a')), Number(score(i + 1, 'b'))]),
    );
  });

  it('"Valider les scores" whole in the window at the top and at the foot of the list', async () => {
    for (const where of ['top', 'end']) {
      const cut = await page.buttonCutAt(where);
      assert.equal(cut, 0, `${where}: the button cut by ${cut} px`);
    }
    await page.screenshot('laptop-list-end');
  });
});
