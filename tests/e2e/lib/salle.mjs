// The hall display's end-to-end pieces: a played tournament made through the
// commands, the hall window's geometry, and the keys and pointer moves the
// hall and its remote react to.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { call } from './harness.mjs';
import { pageOf, xpathText } from './page.mjs';

export const withText = (text, tag = '*') => `//${tag}[normalize-space()=${xpathText(text)}]`;
export const button = (name) => `//button[normalize-space()=${xpathText(name)} or @aria-label=${xpathText(name)}]`;

/** A command that must succeed; gives its answer. */
export async function callOk(driver, cmd, args) {
  const r = await call(driver, cmd, args);
  assert.ok('ok' in r, `${cmd}: ${JSON.stringify(r.err)}`);
  return r.ok;
}

/**
 * A tournament of `teams` teams and `rounds` rounds, locked; the first `drawn`
 * rounds drawn, and of those the first `finished` scored and finished (side A
 * of table t scores 500 + 10 t, side B the rest of 1000). Gives
 * { id, parties, tables: tables of each drawn round }.
 */
export async function prepareTournament(driver, { nom = 'Belote de Pâques', lieu = 'Salle des fêtes', date = '2025-04-12', teams = 8, rounds = 2, drawn = rounds, finished = drawn, mode = 'equipes' } = {}) {
  const id = await callOk(driver, 'create_concours', {
    data: {
      nom,
      lieu,
      date,
      nb_parties: rounds,
      min_points_equipe: 0,
      donnes_par_partie: 12,
      points_par_tour: 162,
      total_points_table: 1000,
      mode_participation: mode,
      mode_tirage: 'aleatoire',
      reglement: null,
    },
  });
  for (let n = 1; n <= teams; n++) {
    const names = mode === 'equipes' ? { joueur1: `Joueur ${n}A`, joueur2: `Joueur ${n}B` } : { nom: `Joueur ${n}` };
    await callOk(driver, 'add_participant', { concoursId: id, numero: n, ...names });
  }
  await callOk(driver, 'lock_concours', { id });
  await callOk(driver, 'create_parties', { concoursId: id, nbParties: rounds });
  const parties = await callOk(driver, 'get_parties', { concoursId: id });
  const tables = [];
  for (const p of parties.slice(0, drawn)) {
    await callOk(driver, 'effectuer_tirage', { partieId: p.id });
    const ts = await callOk(driver, 'get_tables', { partieId: p.id });
    tables.push(ts);
    if (p.numero > finished) continue;
    for (const t of ts) await callOk(driver, 'update_table_score', { id: t.id, scoreA: 500 + 10 * t.numero, scoreB: 500 - 10 * t.numero });
    await callOk(driver, 'set_etat_partie', { partieId: p.id, nouvelEtat: 'finished' });
  }
  return { id, parties: await callOk(driver, 'get_parties', { concoursId: id }), tables };
}

/** Opens the tournament from the list of all tournaments, as the organiser does. */
export async function openTournament(driver, id) {
  const p = pageOf(driver);
  await p.click("//aside//button[normalize-space()='Concours']");
  await p.click(`//li[@data-concours-id='${id}']`);
  await p.find(button('Écran salle'));
}

/** The header's toggle opens the hall; its toast says so. */
export async function openHall(driver) {
  const p = pageOf(driver);
  await p.click(button('Écran salle'));
  await p.find(withText('Écran salle ouvert'));
  await p.find(button('Fermer l’écran salle'));
}

/** Where the current page's window stands, in pixels: [x, y, width, height]. */
export function geometry(driver) {
  return driver.executeScript('return [window.screenX, window.screenY, window.innerWidth, window.innerHeight]', []);
}

const KEYS = { Escape: '\uE00C', ArrowLeft: '\uE012', ArrowRight: '\uE014', Enter: '\uE007' };

/** Presses and releases a key in the current page. */
export function press(driver, key) {
  const value = KEYS[key] ?? key;
  return driver.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
}

let nudge = 0;

/**
 * Moves the pointer inside the current page, which wakes the hall's bars: each time to
 * another place beside (x, y), as only a pointer that goes somewhere is a movement.
 */
export async function movePointer(driver, x = 200, y = 200) {
  nudge = (nudge + 1) % 8;
  await driver.performActions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', x: x + nudge, y, origin: 'viewport', duration: 0 }] },
  ]);
  await driver.releaseActions();
}

/**
 * Clicks an element of the current page with the display's own pointer standing where the
 * click is: a window that then moves or resizes under a still pointer hears a mouse
 * movement at that same place, as with a real mouse, and the page can tell it apart.
 */
export async function clickUnderPointer(driver, element, display) {
  const rect = await driver.getElementRect(element);
  const x = Math.floor(rect.x + rect.width / 2);
  const y = Math.floor(rect.y + rect.height / 2);
  const [left, top] = await driver.executeScript('return [window.screenX, window.screenY];', []);
  execFileSync('xdotool', ['mousemove', '--sync', String(left + x), String(top + y)], { env: { ...process.env, DISPLAY: display } });
  await driver.performActions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x, y, origin: 'viewport', duration: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ] },
  ]);
  await driver.releaseActions();
}

/** The hall's zoom scale as its document holds it. */
export function hallScale(driver) {
  return driver.executeScript("return getComputedStyle(document.documentElement).getPropertyValue('--ui-scale').trim()", []);
}

/** The window manager's state list of the mapped window with this title (xprop). */
export function windowStates(title, display) {
  const env = { ...process.env, DISPLAY: display };
  const ids = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env, encoding: 'utf8' }).stdout.split('\n').filter(Boolean);
  return ids.map((id) => spawnSync('xprop', ['-id', id, '_NET_WM_STATE'], { env, encoding: 'utf8' }).stdout.trim());
}

/**
 * A team tournament of one finished round whose ranking is `byRank` (team numbers, the
 * first one ranked 1): table k seats the teams of ranks k and n + 1 − k, the first scoring
 * 990 − 5k and the second the rest of 1000, so every total differs. `teams` teams
 * (numbered 1 to `teams`, players named by `players`); `byRank` defaults to their numbers
 * in order. Gives { id, ranking } with the ranking as the core answers it.
 */
export async function rankedTournament(driver, {
  nom, teams, byRank = Array.from({ length: teams }, (_, i) => i + 1), rounds = 1, players = (n) => [`Joueur ${n}A`, `Joueur ${n}B`],
}) {
  assert.ok(teams % 2 === 0 && teams < 196, 'an even number of teams, each pair of totals apart');
  const id = await callOk(driver, 'create_concours', {
    data: {
      nom, lieu: 'Salle des fêtes', date: '2025-04-12', nb_parties: rounds, min_points_equipe: 0, donnes_par_partie: 12,
      points_par_tour: 162, total_points_table: 1000, mode_participation: 'equipes', mode_tirage: 'aleatoire', reglement: null,
    },
  });
  for (let n = 1; n <= teams; n++) {
    const [joueur1, joueur2] = players(n);
    await callOk(driver, 'add_participant', { concoursId: id, numero: n, joueur1, joueur2 });
  }
  await callOk(driver, 'lock_concours', { id });
  await callOk(driver, 'create_parties', { concoursId: id, nbParties: rounds });
  const idOf = new Map((await callOk(driver, 'get_participants', { concoursId: id })).map((p) => [p.numero, p.id]));
  for (const partie of await callOk(driver, 'get_parties', { concoursId: id })) {
    const half = teams / 2;
    const seats = Array.from({ length: half }, (_, k) => ({ numero: k + 1, equipe_a: `[${idOf.get(byRank[k])}]`, equipe_b: `[${idOf.get(byRank[teams - 1 - k])}]` }));
    await callOk(driver, 'create_tables_for_partie', { concoursId: id, partieId: partie.id, tables: seats });
    await callOk(driver, 'set_etat_partie', { partieId: partie.id, nouvelEtat: 'active' });
    for (const t of await callOk(driver, 'get_tables', { partieId: partie.id })) {
      await callOk(driver, 'update_table_score', { id: t.id, scoreA: 990 - 5 * t.numero, scoreB: 10 + 5 * t.numero });
    }
    await callOk(driver, 'set_etat_partie', { partieId: partie.id, nouvelEtat: 'finished' });
  }
  return { id, ranking: await callOk(driver, 'get_classement_partie', { concoursId: id, partieNumero: rounds }) };
}
