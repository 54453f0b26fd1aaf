// The program and other processes on one data folder: another process that writes the
// same database (the command-line tool here; a copy of the program on another computer
// sharing the folder does the same), and one holding the database's write lock. The
// rounds of a tournament are created once, a round is not closed on a score that the
// other process broke, and a score the core could not store says so.
// Screenshots go to tests/e2e/artifacts/parties-copies-*.png.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { invoke, launch, switchTo, until } from '../lib/harness.mjs';
import { ask, roundsPage, setUpTournament, x } from '../lib/parties.mjs';
import { xpathText } from '../lib/page.mjs';

const TO_ROUNDS = x.button('Accéder au concours');
const BACKSPACE = '\uE003';
const UNSAVED = 'Score non enregistré';
const hint = (numero) => `${x.card(numero)}//*[@role='alert'][normalize-space(.)=${xpathText(UNSAVED)}]`;

/** The note under a card, as shown. */
const note = (page, numero) => page.text(`${x.card(numero)}//p[b]`);

/** Round `numero` of a tournament and its tables, as the core holds them. */
async function roundOf(driver, concoursId, numero = 1) {
  const round = (await ask(driver, 'get_parties', { concoursId })).find((p) => p.numero === numero);
  return { round, tables: await ask(driver, 'get_tables', { partieId: round.id }) };
}

/** A command run on the data folder by a process of its own; its answer, or a throw. */
async function fromOutside(dataDir, cmd, args) {
  const r = await invoke(dataDir, cmd, args);
  if ('err' in r) throw new Error(`${cmd}: ${r.err}`);
  return r.ok;
}

/**
 * Another process holds the database's write lock (an open immediate transaction) for
 * `ms`; resolves once the lock is taken, with a promise of the process's end.
 */
function holdWriteLock(dbFile, ms) {
  const script = `import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute('BEGIN IMMEDIATE')
print('locked', flush=True)
time.sleep(float(sys.argv[2]))
db.execute('COMMIT')
`;
  const child = spawn('python3', ['-c', script, dbFile, String(ms / 1000)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => child.on('exit', resolve));
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on('line', (line) => line === 'locked' && resolve({ ended }));
    child.on('exit', (code) => reject(new Error(`the lock process ended first (${code})`)));
  });
}

describe('the program and another process on one data folder', () => {
  let app;
  let a;

  before(async () => {
    app = await launch();
    a = { app, driver: app.driver, page: roundsPage(app.driver) };
    // the page loads the rounds page's code first, so that it does not wait for it in the race below
    const warm = await setUpTournament(a.driver, { nom: 'Concours de rodage', count: 4, nbParties: 1 });
    await switchTo(a.driver, 'main', 30000);
    await a.page.openRounds(warm.id, 'Concours de rodage');
    await a.page.find(x.pill('Partie 1'));
  });
  after(() => app?.stop());

  it('the page and another process creating the rounds of a new tournament at the same moment create each round once, 20 times over', async () => {
    const doubled = [];
    for (let n = 1; n <= 20; n++) {
      const nom = `Concours double ${n}`;
      const { id } = await setUpTournament(a.driver, { nom, count: 4, nbParties: 4 });
      await a.page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
      await a.page.click(`//li[@data-concours-id='${id}']`);
      await a.page.waitHeading(nom);
      await a.page.find(TO_ROUNDS);
      // the page presses the button and the other process starts at one instant of the
      // machine's clock, give or take a few milliseconds that change from one turn to the next
      const at = Date.now() + 1000;
      await a.driver.executeScript(
        `const [xpath, at] = arguments;
         setTimeout(() => document.evaluate(xpath, document).iterateNext().click(), at - Date.now());`,
        [TO_ROUNDS, at],
      );
      const outside = new Promise((resolve) => setTimeout(resolve, at + ((n % 5) - 2) * 15 - Date.now())).then(() =>
        fromOutside(app.dataDir, 'create_parties', { concoursId: id, nbParties: 4 }),
      );
      // once the page shows its rounds, it has read them after any creation of its own
      await a.page.find(x.pill('Partie 4'), 20000);
      assert.equal(await outside, null);
      const numeros = (await ask(a.driver, 'get_parties', { concoursId: id })).map((r) => r.numero);
      if (numeros.join() !== '1,2,3,4') doubled.push(`${nom}: ${numeros.join(', ')}`);
      const pills = await a.page.exec("return [...document.querySelectorAll('[role=toolbar] button')].map((b) => b.textContent);");
      if (pills.join() !== 'Partie 1,Partie 2,Partie 3,Partie 4,Résultats') doubled.push(`${nom}, pills: ${pills.join(', ')}`);
    }
    assert.deepEqual(doubled, []);
  });

  it('a round is not closed on a score another process broke after the page found it ready; its table can be mended', async () => {
    const nom = 'Concours de la Saint-Jean';
    const { id } = await setUpTournament(a.driver, { nom, count: 4, nbParties: 2 });
    await a.page.openRounds(id, nom);
    await a.page.draw();
    for (const n of [1, 2]) {
      await a.page.typeScore(n, 'a', '1000');
      await a.page.typeScore(n, 'b', '944');
      await a.page.waitEtat(n, 'finished');
    }
    await a.page.find(`${x.button('Valider les scores')}[not(@disabled)]`);

    // another process saves a pair that breaks table 1
    const round = (await fromOutside(app.dataDir, 'get_parties', { concoursId: id })).find((p) => p.numero === 1);
    const broken = (await fromOutside(app.dataDir, 'get_tables', { partieId: round.id })).find((t) => t.numero === 1);
    assert.equal(await fromOutside(app.dataDir, 'update_table_score', { id: broken.id, scoreA: 100, scoreB: 100 }), null);

    await a.page.validate('Erreur lors de la validation.');
    assert.equal((await roundOf(a.driver, id)).round.etat, 'active');
    // the cards show what the core holds, and the round cannot be validated
    await a.page.waitEtat(1, 'error_minimum');
    assert.equal(await note(a.page, 1), 'Note : Score insuffisant (min. 500).');
    assert.equal(await a.page.value(x.score(1, 'a')), '100');
    await a.page.find(`${x.button('Valider les scores')}[@disabled]`);
    assert.equal(await a.page.pressed(x.pill('Partie 1')), 'true');
    await a.page.screenshot('parties-copies-stale-validation');

    await a.page.typeScore(1, 'a', '1000');
    await a.page.typeScore(1, 'b', '944');
    await a.page.waitEtat(1, 'finished');
    await a.page.validate('Partie terminée !');
    await until('round 1 finished', async () => (await roundOf(a.driver, id)).round.etat === 'finished');
    await a.page.find(x.text('Le tirage n’a pas encore été effectué pour cette partie.'));
  });

  it('a score typed while another process holds the write lock says it is not stored, until a change of the field is', async () => {
    const nom = 'Concours de la Toussaint';
    const { id } = await setUpTournament(a.driver, { nom, count: 4, nbParties: 1 });
    await a.page.openRounds(id, nom);
    await a.page.draw();
    await a.page.typeScore(1, 'a', '1000');
    await a.page.typeScore(1, 'b', '944');
    await a.page.waitEtat(1, 'finished');

    const lock = await holdWriteLock(join(a.app.dataDir, 'Donnevale', 'db', 'belote.db'), 8000);
    await a.page.keys(x.score(1, 'a'), BACKSPACE); // 1000 becomes 100: one change, one save
    // the save waits for the lock, then fails: the field says so, the card shows what is stored
    await a.page.find(hint(1), 15000);
    assert.equal(await a.page.value(x.score(1, 'a')), '100');
    assert.equal(await a.page.exec(`return document.evaluate(arguments[0], document).iterateNext().getAttribute('aria-invalid');`, [x.score(1, 'a')]), 'true');
    assert.equal(await note(a.page, 1), 'Note : Scores validés.');
    assert.deepEqual((await roundOf(a.driver, id)).tables.filter((t) => t.numero === 1).map((t) => [t.score_a, t.score_b, t.etat]), [[1000, 944, 'finished']]);
    await a.page.screenshot('parties-copies-not-stored');

    assert.equal(await lock.ended, 0);
    await a.page.keys(x.score(1, 'a'), BACKSPACE); // 100 becomes 10, stored now
    await a.page.waitEtat(1, 'error_minimum');
    await a.page.gone(hint(1));
    assert.deepEqual((await roundOf(a.driver, id)).tables.filter((t) => t.numero === 1).map((t) => [t.score_a, t.score_b, t.etat]), [[10, 944, 'error_minimum']]);
    assert.equal(await a.page.value(x.score(1, 'a')), '10');
  });
});
