// Rounds page benchmark (not run by CI): with 200 teams (100 tables), the time from a
// keystroke in a score field to the card's new state on screen, against the bare round
// trips of the commands behind it, measured in the same run through the same bridge.
//   bash bench/parties_bench.sh        (DV_BENCH_RUNS keystrokes of each kind, default 40)
import { it } from 'node:test';
import { launch, switchTo } from '../tests/e2e/lib/harness.mjs';
import { pageOf } from '../tests/e2e/lib/page.mjs';
import { ask, openRounds, setUpTournament, x } from '../tests/e2e/lib/parties.mjs';

const runs = Math.min(Number(process.env.DV_BENCH_RUNS ?? 40), 99);

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const ms = ({ min, median, max }) => `min ${min.toFixed(1)} / median ${median.toFixed(1)} / max ${max.toFixed(1)} ms`;

// Resolves, in the page, with the time from the field's first input event to the frame
// that paints the card in the wanted state.
const ARM = `
  const [numero, wanted] = arguments;
  const card = document.querySelector('section[aria-label="Table ' + numero + '"]');
  const field = card.querySelectorAll('input[type=number]')[0];
  window.__keyToCard = new Promise((resolve) => {
    let t0 = null;
    field.addEventListener('input', () => { t0 ??= performance.now(); }, { capture: true, once: true });
    const seen = new MutationObserver(() => {
      if (card.dataset.etat !== wanted) return;
      seen.disconnect();
      requestAnimationFrame(() => resolve(performance.now() - t0));
    });
    seen.observe(card, { attributes: true, attributeFilter: ['data-etat'] });
  });`;
const WAIT = `const done = arguments[arguments.length - 1]; window.__keyToCard.then(done);`;

// The same commands awaited one after the other from the page, on the last table.
const BARE = `
  const [tableId, partieId, concoursId, score, done] = arguments;
  const ipc = window.__DV_IPC__;
  (async () => {
    const t0 = performance.now();
    await ipc.invoke('update_table_score', { id: tableId, scoreA: score, scoreB: null });
    const t1 = performance.now();
    await ipc.invoke('get_tables', { partieId });
    const t2 = performance.now();
    await ipc.invoke('get_classement_partie', { concoursId, partieNumero: 1 });
    await ipc.invoke('can_finalize_partie', { partieId });
    done([t2 - t0, performance.now() - t0, t1 - t0]);
  })();`;

it(`rounds page, 200 teams: keystroke to card state (${runs} keystrokes of each kind)`, async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const page = pageOf(driver);
  const { id } = await setUpTournament(driver, { nom: 'Banc 200 équipes', count: 200, nbParties: 1 });
  await openRounds(page, id, 'Banc 200 équipes');
  await page.click(x.button('Effectuer le tirage'));
  await page.find(x.card(100), 30000);
  const [partie] = await ask(driver, 'get_parties', { concoursId: id });
  const tables = await ask(driver, 'get_tables', { partieId: partie.id });
  const last = tables.at(-1);

  const page_ = [];
  const cardPair = [];
  const allFour = [];
  const save = [];
  const quiet = () => new Promise((r) => setTimeout(r, 250)); // the ranking and the check after each save
  // One score typed (pending -> waiting), then taken back (waiting -> pending), on tables 1..runs;
  // each keystroke is followed by one bare series, so both share the machine's state.
  for (const [key, wanted] of [['5', 'waiting'], ['\uE003', 'pending']]) {
    for (let n = 1; n <= runs; n++) {
      await driver.executeScript(ARM, [n, wanted]);
      await driver.elementSendKeys(await page.find(x.score(n, 'a')), key);
      page_.push(await driver.executeAsyncScript(WAIT, []));
      await quiet();
      const [pair, four, one] = await driver.executeAsyncScript(BARE, [last.id, partie.id, id, wanted === 'waiting' ? 5 : null]);
      cardPair.push(pair);
      allFour.push(four);
      save.push(one);
      await quiet();
    }
  }
  const p = stats(page_);
  const b2 = stats(cardPair);
  const b4 = stats(allFour);
  console.log(`keystroke -> card's new state on screen: ${ms(p)}`);
  console.log(`bare update_table_score:                  ${ms(stats(save))}`);
  console.log(`bare update_table_score + get_tables:     ${ms(b2)}`);
  console.log(`bare + get_classement_partie + can_finalize_partie: ${ms(b4)}`);
  console.log(`ratio of medians: ${(p.median / b2.median).toFixed(2)}x the card's two round trips, ${(p.median / b4.median).toFixed(2)}x the four`);
});
