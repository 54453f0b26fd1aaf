// Rounds page benchmark (not run by CI): with 200 teams (100 tables), the time from a
// keystroke in a score field to the card's new state on screen, against the commands
// the card waits for (update_table_score, then get_tables) measured in the same run:
//   - bare round trips: the commands awaited back to back from the page's script;
//   - bare field: a plain number field outside the page's code whose input handler awaits
//     the same two commands and then changes an attribute, so that the web view's own
//     cost of a keystroke in a focused field (and of a new frame) is counted as for the page.
// The ranking and the validation check (get_classement_partie, can_finalize_partie) follow
// the card; their round trips are shown as well.
// The page's own share is also given: the time before its save is sent plus the time from
// the tables' answer to the card's commit (the rest is the round trips and the frame).
//   bash bench/parties_bench.sh        (DV_BENCH_RUNS keystrokes of each kind, default 30)
// The keystrokes are made in the page (the value changes and the input event fires, as for
// a typed key): keys sent through WebDriver are delivered by the automation in the process
// that also carries the bridge's answers, which would be timed too. Side B of every table
// holds 944; side A goes from empty to 1000 (finished), then back to 100 (error_minimum).
// The web view itself takes far longer to show a change that removes text from a focused
// field than one that only adds to an empty field (here 300 to 600 ms against a few ms, for
// any field): the bare field makes the very same change, so that both pay it.
import { it } from 'node:test';
import { launch, switchTo } from '../tests/e2e/lib/harness.mjs';
import { ask, roundsPage, setUpTournament, x } from '../tests/e2e/lib/parties.mjs';

const runs = Math.min(Number(process.env.DV_BENCH_RUNS ?? 30), 99);

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const ms = ({ min, median, max }) => `min ${min.toFixed(1)} / median ${median.toFixed(1)} / max ${max.toFixed(1)} ms`;

const SAMPLE = `
  const [numero, text, wanted, bare, done] = arguments;
  const ipc = window.__DV_IPC__;
  const quiet = () => new Promise((r) => setTimeout(r, 300));
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const key = (field) => {
    field.focus();
    const t0 = performance.now();
    setValue.call(field, text);
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: text.at(-1) }));
    return t0;
  };
  (async () => {
    // the page: a keystroke in side A of table numero, until the frame that paints its new state
    const card = document.querySelector('section[aria-label="Table ' + numero + '"]');
    const field = card.querySelectorAll('input[type=number]')[0];
    let committed = 0;
    const shown = new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (card.dataset.etat !== wanted) return;
        seen.disconnect();
        committed = performance.now();
        resolve(frame());
      });
      seen.observe(card, { attributes: true, attributeFilter: ['data-etat'] });
    });
    window.__trace.length = 0;
    let t0 = key(field);
    const page = (await shown) - t0;
    // the page's own time: before the save is sent, and from the tables' answer to the card's commit
    const sent = window.__trace.find((e) => e.cmd === 'update_table_score' && e.phase === 'send').t;
    const read = window.__trace.filter((e) => e.cmd === 'get_tables' && e.phase === 'done' && e.t <= committed).at(-1).t;
    const own = (sent - t0) + (committed - read);
    const trips = read - sent;
    field.blur();
    await quiet();

    // the bare field, on the last table
    let plain = document.getElementById('bare-field');
    if (!plain) {
      plain = document.createElement('input');
      plain.type = 'number';
      plain.id = 'bare-field';
      plain.style.cssText = 'position:fixed;bottom:0;right:0;width:6rem;z-index:1000';
      document.body.append(plain);
    }
    // the same change as the page's field: from its previous text (empty, or "1000") to the new one
    setValue.call(plain, bare.before);
    await quiet();
    const answered = new Promise((resolve) => {
      plain.addEventListener('input', async () => {
        await ipc.invoke('update_table_score', { id: bare.tableId, scoreA: Number(plain.value), scoreB: 944 });
        await ipc.invoke('get_tables', { partieId: bare.partieId });
        plain.dataset.etat = wanted;
        resolve(frame());
      }, { once: true });
    });
    t0 = key(plain);
    const field_ = (await answered) - t0;
    plain.blur();
    await quiet();

    // the bare round trips
    const b0 = performance.now();
    await ipc.invoke('update_table_score', { id: bare.tableId, scoreA: Number(text), scoreB: 944 });
    await ipc.invoke('get_tables', { partieId: bare.partieId });
    const b2 = performance.now();
    await ipc.invoke('get_classement_partie', { concoursId: bare.concoursId, partieNumero: 1 });
    await ipc.invoke('can_finalize_partie', { partieId: bare.partieId });
    const b4 = performance.now();
    await quiet();
    done({ page, own, trips, field: field_, pair: b2 - b0, four: b4 - b0 });
  })();`;

it(`rounds page, 200 teams: keystroke to card state (${runs} keystrokes of each kind)`, async (t) => {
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
  for (const table of tables) await ask(driver, 'update_table_score', { id: table.id, scoreA: null, scoreB: 944 });
  await page.openRounds(id, nom);
  await page.find(`${x.card(100)}[@data-etat='waiting']`, 30000);
  const bare = { tableId: tables.at(-1).id, partieId: partie.id, concoursId: id };
  // Every message to the host and its answer, with its time, as the page's script sees them.
  await page.exec(`const h = window.webkit.messageHandlers.dv; const post = h.postMessage.bind(h); window.__trace = [];
    h.postMessage = (m) => {
      window.__trace.push({ cmd: m.cmd, phase: 'send', t: performance.now() });
      return post(m).finally(() => window.__trace.push({ cmd: m.cmd, phase: 'done', t: performance.now() }));
    };`);

  const samples = [];
  for (const [before, text, wanted] of [['', '1000', 'finished'], ['1000', '100', 'error_minimum']]) {
    for (let n = 1; n <= runs; n++) samples.push({ text, ...(await driver.executeAsyncScript(SAMPLE, [n, text, wanted, { ...bare, before }])) });
  }
  const report = (label, list) => {
    const of = (k) => stats(list.map((s) => s[k]));
    const p = of('page');
    const f = of('field');
    const pair = of('pair');
    console.log(`${label}:`);
    console.log(`  keystroke -> card's new state on screen:                  ${ms(p)}`);
    console.log(`    of which the two round trips, as the page saw them:     ${ms(of('trips'))}`);
    console.log(`    of which the page's own script (before and after them): ${ms(of('own'))}`);
    console.log(`  bare field (same keystroke, same two commands, a new frame): ${ms(f)}`);
    console.log(`  bare update_table_score, get_tables:                      ${ms(pair)}`);
    console.log(`  bare, then get_classement_partie, can_finalize_partie:    ${ms(of('four'))}`);
    console.log(`  median ratios: ${(p.median / f.median).toFixed(2)}x the bare field, ${(p.median / pair.median).toFixed(2)}x the bare round trips`);
  };
  report('typing 1000 into an empty side A (-> finished)', samples.filter((s) => s.text === '1000'));
  report('taking its last 0 back (-> error_minimum)', samples.filter((s) => s.text === '100'));
  report('all keystrokes', samples);
});
