// Rounds page benchmark (not run by CI): with 200 teams (100 tables), the time from a
// keystroke in a score field to the card's new state on screen, against a plain field
// doing the same key and the same commands (the baseline), with the bare round trips of
// those commands for the breakdown, measured in the same run, interleaved:
//   - page: a key pressed in side A of a card, from its keydown (as the page sees it) to
//     the frame after the card takes its new state;
//   - bare round trips: update_table_score, get_tables, get_classement_partie and
//     can_finalize_partie awaited one after the other from the page's script (and the
//     first two alone, which are all the card itself waits for);
//   - bare field (the baseline): a plain number field outside the page's code, given the
//     same key; its input handler awaits update_table_score and get_tables, then changes an
//     attribute and sends get_classement_partie and can_finalize_partie unawaited, as the
//     page does once the card shows its state; the time runs to the next frame. It is what
//     the web view itself costs for the same key, the same commands and a new frame.
// Each sample takes the three in turn, on the same field content, so that the load of
// the machine weighs on all three; ratios are taken per sample, then min/median/max.
// Keys are real keystrokes sent through WebDriver; the time starts at the page's keydown,
// so the automation's own delivery is not counted. Side B of every table holds 944 and
// side A 100 (error_minimum); a "0" makes it 1000 (finished), a Backspace takes it back.
//   bash bench/parties_bench.sh        (DV_BENCH_RUNS samples of each key, default 30)
import { it } from 'node:test';
import { launch, sleep, switchTo } from '../tests/e2e/lib/harness.mjs';
import { ask, roundsPage, setUpTournament, x } from '../tests/e2e/lib/parties.mjs';

const runs = Math.min(Number(process.env.DV_BENCH_RUNS ?? 30), 99);
const BACKSPACE = '\uE003';
const END = '\uE010';

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const fmt = ({ min, median, max }, unit, digits) => `min ${min.toFixed(digits)} / median ${median.toFixed(digits)} / max ${max.toFixed(digits)}${unit}`;
const ms = (s) => fmt(s, ' ms', 1);
const times = (s) => fmt(s, '×', 2);

// Arms a one-shot watch on a field: from its next keydown to the frame after `done()`
// holds; the result lands in window.__sample. The page's messages to the host and their
// answers are traced meanwhile, to tell the round trips from the page's own time.
const ARM = `
  const [kind, numero, wanted] = arguments;
  const field = kind === 'page'
    ? document.querySelectorAll('section[aria-label="Table ' + numero + '"] input[type=number]')[0]
    : document.getElementById('bare-field');
  const card = kind === 'page' ? field.closest('section') : field;
  window.__sample = null;
  window.__trace = [];
  field.addEventListener('keydown', () => {
    const t0 = performance.now();
    const seen = new MutationObserver(() => {
      if (card.dataset.etat !== wanted) return;
      seen.disconnect();
      const committed = performance.now();
      requestAnimationFrame(() => {
        const shown = performance.now();
        const at = (cmd, phase) => window.__trace.find((e) => e.cmd === cmd && e.phase === phase)?.t;
        const sent = at('update_table_score', 'send');
        const read = window.__trace.filter((e) => e.cmd === 'get_tables' && e.phase === 'done' && e.t <= committed).at(-1)?.t;
        window.__sample = { value: field.value, total: shown - t0, before: sent - t0, trips: read - sent, commit: committed - read, frame: shown - committed };
      });
    });
    seen.observe(card, { attributes: true, attributeFilter: ['data-etat'] });
  }, { once: true });`;

const BARE_TRIPS = `
  const [bare, value] = arguments; const done = arguments[arguments.length - 1];
  const ipc = window.__DV_IPC__;
  (async () => {
    const t0 = performance.now();
    await ipc.invoke('update_table_score', { id: bare.tableId, scoreA: value, scoreB: 944 });
    await ipc.invoke('get_tables', { partieId: bare.partieId });
    const t1 = performance.now();
    await ipc.invoke('get_classement_partie', { concoursId: bare.concoursId, partieNumero: 1 });
    await ipc.invoke('can_finalize_partie', { partieId: bare.partieId });
    done({ pair: t1 - t0, four: performance.now() - t0 });
  })();`;

it(`rounds page, 200 teams: keystroke to card state (${runs} samples of each key)`, async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const page = roundsPage(driver);
  const nom = 'Banc 200 équipes';
  const { id } = await setUpTournament(driver, { nom, count: 200, nbParties: 1 });
  await ask(driver, 'create_parties', { concoursId: id, nbParties: 1 });
  const [partie] = await ask(driver, 'get_parties', { concoursId: id });
  await ask(driver, 'effectuer_tirage', { partieId: partie.id });
  const tables = await ask(driver, 'get_tables', { partieId: partie.id });
  for (const table of tables) await ask(driver, 'update_table_score', { id: table.id, scoreA: 100, scoreB: 944 });
  await page.openRounds(id, nom);
  await page.find(`${x.card(100)}[@data-etat='error_minimum']`, 30000);
  const bare = { tableId: tables.at(-1).id, partieId: partie.id, concoursId: id };
  await page.exec(`const h = window.webkit.messageHandlers.dv; const post = h.postMessage.bind(h); window.__trace = [];
    h.postMessage = (m) => {
      window.__trace.push({ cmd: m.cmd, phase: 'send', t: performance.now() });
      return post(m).finally(() => window.__trace.push({ cmd: m.cmd, phase: 'done', t: performance.now() }));
    };
    const ipc = window.__DV_IPC__;
    const plain = document.createElement('input');
    plain.type = 'number';
    plain.id = 'bare-field';
    plain.value = '100';
    plain.style.cssText = 'position:fixed;bottom:0;right:0;width:6rem;z-index:1000';
    plain.addEventListener('input', async () => {
      const wanted = plain.value === '1000' ? 'finished' : 'error_minimum';
      await ipc.invoke('update_table_score', { id: ${bare.tableId}, scoreA: Number(plain.value), scoreB: 944 });
      await ipc.invoke('get_tables', { partieId: ${bare.partieId} });
      plain.dataset.etat = wanted;
      // Then, as the page does once the card shows its state: the ranking and the check.
      void ipc.invoke('get_classement_partie', { concoursId: ${bare.concoursId}, partieNumero: 1 });
      void ipc.invoke('can_finalize_partie', { partieId: ${bare.partieId} });
    });
    document.body.append(plain);`);
  const plainField = await page.find("//input[@id='bare-field']");
  const quiet = () => sleep(300);

  // One keystroke in a field armed by ARM, its sample once the frame is there.
  // The field is focused first and its caret put after its text (End), so that the focus is not timed.
  const press = async (kind, numero, element, key, wanted, text) => {
    await driver.elementSendKeys(element, END);
    await driver.executeScript(ARM, [kind, numero, wanted]);
    await quiet();
    await driver.elementSendKeys(element, key);
    const end = Date.now() + 10000;
    for (;;) {
      const s = await driver.executeScript('return window.__sample', []);
      if (s && s.value !== text) throw new Error(`${kind} ${numero} holds ${s.value}, not ${text}`);
      if (s) return s;
      if (Date.now() > end) throw new Error(`no new state ${wanted} for ${kind} ${numero}`);
      await sleep(20);
    }
  };

  // Each table takes a 0 then a Backspace; the bare field does the same in turn.
  const samples = [];
  for (let n = 1; n <= runs; n++) {
    const field = await page.find(x.score(n, 'a'));
    for (const [key, wanted, value] of [['0', 'finished', 1000], [BACKSPACE, 'error_minimum', 100]]) {
      const own = await press('page', n, field, key, wanted, String(value));
      await quiet();
      const plain = await press('bare', 0, plainField, key, wanted, String(value));
      await quiet();
      const trips = await driver.executeAsyncScript(BARE_TRIPS, [bare, value]);
      await quiet();
      samples.push({ key, ...own, field: plain.total, pair: trips.pair, four: trips.four });
    }
  }
  await page.exec("document.activeElement?.blur()");

  const report = (label, list) => {
    const of = (f) => stats(list.map(f));
    console.log(`${label}:`);
    console.log(`  keystroke -> card's new state on screen:        ${ms(of((s) => s.total))}`);
    console.log(`    before the save is sent:                      ${ms(of((s) => s.before))}`);
    console.log(`    save and tables' reading, as the page saw them: ${ms(of((s) => s.trips))}`);
    console.log(`    tables' answer -> card's new state committed:  ${ms(of((s) => s.commit))}`);
    console.log(`    commit -> next frame:                         ${ms(of((s) => s.frame))}`);
    console.log(`  bare field (same key, two commands, a frame):   ${ms(of((s) => s.field))}`);
    console.log(`  bare update_table_score, get_tables:            ${ms(of((s) => s.pair))}`);
    console.log(`  bare, the four commands:                        ${ms(of((s) => s.four))}`);
    console.log(`  ratio page / bare four round trips:             ${times(of((s) => s.total / s.four))}`);
    console.log(`  ratio page / bare two round trips:              ${times(of((s) => s.total / s.pair))}`);
    console.log(`  ratio page / bare field (target <= 1.5):        ${times(of((s) => s.total / s.field))}`);
  };
  report('adding a 0 (100 -> 1000, finished)', samples.filter((s) => s.key === '0'));
  report('Backspace (1000 -> 100, error_minimum)', samples.filter((s) => s.key === BACKSPACE));
  report('all keystrokes', samples);
});
