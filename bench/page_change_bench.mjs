// Page change benchmark (not run by CI): with DV_BENCH_TEAMS teams (default 200; 500 to
// see that a large evening stays usable), the time from a click to the second frame
// after the new content is in the page, for the changes an organiser makes all evening,
// against the change to the tournament list measured the same way in the same loop:
//   - "Concours" in the side bar, from a rounds page: the tournament list (the baseline);
//   - a tournament's card: its page with its participants;
//   - "Accéder au concours": the rounds page on the round in play (teams / 2 tables);
//   - a round's tab (from the round in play to the one before, then back);
//   - "Résultats", on a tournament whose rounds are all finished.
// Then the frame time while the page area scrolls, a step per frame, on the rounds page
// and on the tournament list (which holds enough tournaments to scroll too).
// The time starts at the page's own click event (the automation's delivery is not
// counted) and ends at the second animation frame after the content is there: the
// first frame draws it, the second starts once that drawing is done. Each loop takes
// every change once, so the load of the machine weighs on all of them alike; ratios to
// the list's change of the same loop, then min / median / max.
//   bash bench/page_change_bench.sh     (DV_BENCH_RUNS loops, default 7)
import { it } from 'node:test';
import { launch, switchTo } from '../tests/e2e/lib/harness.mjs';
import { pageOf } from '../tests/e2e/lib/page.mjs';
import { x } from '../tests/e2e/lib/parties.mjs';

const runs = Number(process.env.DV_BENCH_RUNS ?? 7);
const teams = Number(process.env.DV_BENCH_TEAMS ?? 200);
const scrollFrames = Number(process.env.DV_BENCH_SCROLL_FRAMES ?? 40);
const fillers = 22; // tournaments besides the two measured, so that the list scrolls

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const stats = (xs) => {
  const s = sorted(xs);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const fmt = ({ min, median, max }, unit, digits) => `min ${min.toFixed(digits)} / median ${median.toFixed(digits)} / max ${max.toFixed(digits)}${unit}`;

// Tournaments made from the page's script, one command after the other (as the pages
// would, only without drawing): `played` rounds drawn and scored, `finished` of them closed.
const SET_UP = `
  const [nom, count, nbParties, played, finished] = arguments; const done = arguments[arguments.length - 1];
  const ipc = window.__DV_IPC__;
  (async () => {
    const id = await ipc.invoke('create_concours', { data: {
      nom, lieu: 'Salle des fêtes', date: '2026-04-12', nb_parties: nbParties, min_points_equipe: 500, donnes_par_partie: 12,
      points_par_tour: 162, total_points_table: 1944, mode_participation: 'equipes', mode_tirage: 'classement', reglement: null } });
    for (let n = 1; n <= count; n++) await ipc.invoke('add_participant', { concoursId: id, numero: n, joueur1: 'Ann ' + n, joueur2: 'Bob ' + n });
    if (count === 0) return done(id);
    await ipc.invoke('lock_concours', { id });
    await ipc.invoke('create_parties', { concoursId: id, nbParties });
    const parties = (await ipc.invoke('get_parties', { concoursId: id })).sort((a, b) => a.numero - b.numero);
    for (const [i, p] of parties.slice(0, played).entries()) {
      await ipc.invoke('effectuer_tirage', { partieId: p.id });
      for (const t of await ipc.invoke('get_tables', { partieId: p.id })) {
        const a = 940 + ((t.numero * 37 + i * 11) % 60);
        // Closed rounds are all finished; the round in play holds every state an evening shows.
        const kind = i < finished ? 0 : t.numero % 4;
        const [scoreA, scoreB] = [[a, 1944 - a], [a, null], [a, 900], [null, null]][kind];
        if (scoreA !== null) await ipc.invoke('update_table_score', { id: t.id, scoreA, scoreB });
      }
      if (i < finished) await ipc.invoke('set_etat_partie', { partieId: p.id, nouvelEtat: 'finished' });
    }
    done(id);
  })().catch((e) => done({ failed: String(e) }));`;

// Arms a one-shot watch: from the next click (as the page hears it) until the page holds
// what \`wanted\` lists (a count of elements per selector, and the selected tab when
// given), then two frames; window.__change settles with the times.
const ARM = `
  const [wanted] = arguments;
  const ready = () =>
    wanted.counts.every(([selector, n]) => document.querySelectorAll(selector).length === n) &&
    (wanted.tab === undefined || document.querySelector('[role=toolbar] button[aria-pressed=true]')?.textContent === wanted.tab);
  window.__change = new Promise((settle) => {
    document.addEventListener('click', () => {
      const t0 = performance.now();
      const there = () => {
        const content = performance.now() - t0;
        requestAnimationFrame(() => requestAnimationFrame(() => settle({ content, total: performance.now() - t0 })));
      };
      const seen = new MutationObserver(() => {
        if (!ready()) return;
        seen.disconnect();
        there();
      });
      seen.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
    }, { capture: true, once: true });
  });`;
const SETTLED = `const done = arguments[arguments.length - 1]; window.__change.then(done);`;

// Scrolls the page area a step per frame, down then up, and gives the frame intervals.
const SCROLL = `
  const [frames] = arguments; const done = arguments[arguments.length - 1];
  const area = document.querySelector('main');
  area.scrollTop = 0;
  const room = area.scrollHeight - area.clientHeight;
  const step = Math.max(1, Math.min(120, Math.floor(room / (frames / 2))));
  const gaps = [];
  let last = null;
  let n = 0;
  const tick = (t) => {
    if (last !== null) gaps.push(t - last);
    last = t;
    if (n++ >= frames) return done({ gaps, room });
    area.scrollTop += n <= frames / 2 ? step : -step;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(() => requestAnimationFrame(tick));`;

it(`page changes with ${teams} teams (${runs} loops)`, async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 60000);
  const page = pageOf(driver);
  // The set-up and a scrolling run of slow frames outlast the driver's usual script wait.
  await driver.setTimeouts(undefined, undefined, 600000);
  const setUp = async (...args) => {
    const id = await driver.executeAsyncScript(SET_UP, args);
    if (typeof id !== 'number') throw new Error(`set-up: ${id?.failed}`);
    return id;
  };
  const tables = teams / 2;
  const playing = await setUp(`En cours ${teams} équipes`, teams, 2, 2, 1);
  const over = await setUp(`Terminé ${teams} équipes`, teams, 2, 2, 2);
  for (let i = 0; i < fillers; i++) await setUp(`Concours ${i + 1}`, 0, 4, 0, 0);

  const cards = ['section[aria-label^="Table "]', tables];
  const rankingRows = ['table tbody tr', teams];
  const ready = {
    list: { counts: [['li[data-concours-id]', fillers + 2]] },
    tournament: { counts: [['li button[aria-label^="Modifier "]', teams]] },
    tab: (n) => ({ counts: [cards, rankingRows], tab: `Partie ${n}` }),
    results: { counts: [['input[name=lot]', teams]] },
  };
  ready.rounds = ready.tab(2);
  const change = async (xpath, isReady) => {
    const target = await page.find(xpath, 60000);
    await driver.executeScript(ARM, [isReady]);
    await driver.elementClick(target);
    return driver.executeAsyncScript(SETTLED, []);
  };
  const sideBar = "//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']";
  const card = (id) => `//li[@data-concours-id='${id}']//h3`;

  const loops = [];
  for (let r = 0; r < runs; r++) {
    const s = {};
    s.list = await change(sideBar, ready.list);
    s.tournament = await change(card(playing), ready.tournament);
    s.rounds = await change(x.button('Accéder au concours'), ready.rounds);
    s.tabBack = await change(x.pill('Partie 1'), ready.tab(1));
    s.tabOn = await change(x.pill('Partie 2'), ready.tab(2));
    s.list2 = await change(sideBar, ready.list);
    await change(card(over), ready.tournament);
    await change(x.button('Accéder au concours'), ready.results);
    await change(x.pill('Partie 1'), ready.tab(1));
    s.results = await change(x.pill('Résultats'), ready.results);
    loops.push(s);
    console.log(`loop ${r + 1}: ${Object.entries(s).map(([k, v]) => `${k} ${v.total.toFixed(0)}`).join(', ')} ms`);
  }

  const base = (s) => (s.list.total + s.list2.total) / 2;
  const rows = [
    ['tournament list (baseline)', (s) => s.list.total, (s) => s.list2.total],
    ['tournament page', (s) => s.tournament.total],
    ['"Accéder au concours"', (s) => s.rounds.total],
    ["a round's tab", (s) => s.tabBack.total, (s) => s.tabOn.total],
    ['"Résultats"', (s) => s.results.total],
  ];
  console.log(`\npage changes, ${teams} teams (${tables} tables), click -> second frame after the content (${runs} loops):`);
  for (const [label, ...of] of rows) {
    const times = loops.flatMap((s) => of.map((f) => f(s)));
    const ratios = loops.flatMap((s) => of.map((f) => f(s) / base(s)));
    console.log(`  ${label.padEnd(28)} ${fmt(stats(times), ' ms', 0)}   ratio to the list ${fmt(stats(ratios), '×', 2)}`);
  }
  console.log('  of which click -> content in the page:');
  for (const [label, key] of [['tournament page', 'tournament'], ['"Accéder au concours"', 'rounds'], ["a round's tab", 'tabBack'], ['"Résultats"', 'results'], ['tournament list', 'list']]) {
    console.log(`    ${label.padEnd(26)} ${fmt(stats(loops.map((s) => s[key].content)), ' ms', 0)}`);
  }

  // Scrolling: the rounds page in play, then the list, in turns.
  const scrollRounds = [];
  const scrollList = [];
  for (let r = 0; r < Math.max(3, Math.ceil(runs / 2)); r++) {
    await change(sideBar, ready.list);
    const list = await driver.executeAsyncScript(SCROLL, [scrollFrames]);
    await change(card(playing), ready.tournament);
    await change(x.button('Accéder au concours'), ready.rounds);
    const rounds = await driver.executeAsyncScript(SCROLL, [scrollFrames]);
    if (list.room <= 0 || rounds.room <= 0) throw new Error(`nothing to scroll (list ${list.room} px, rounds ${rounds.room} px)`);
    scrollList.push(stats(list.gaps).median);
    scrollRounds.push(stats(rounds.gaps).median);
  }
  const ratio = scrollRounds.map((v, i) => v / scrollList[i]);
  console.log(`\nscrolling the page area, median frame time of ${scrollFrames} frames per run:`);
  console.log(`  rounds page (${tables} tables)       ${fmt(stats(scrollRounds), ' ms', 1)}`);
  console.log(`  tournament list (${fillers + 2} cards)   ${fmt(stats(scrollList), ' ms', 1)}`);
  console.log(`  ratio rounds / list               ${fmt(stats(ratio), '×', 2)}`);
});
