// Tournaments played on the rounds page of the real program, from the first draw to the
// results: table states, quick typing, the draw in ranking order, validation and prizes.
// Screenshots go to tests/e2e/artifacts/parties-*.png.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launch, switchTo, until } from '../lib/harness.mjs';
import { ask, roundsPage, setUpTournament, x } from '../lib/parties.mjs';

const NOT_DRAWN = x.text('Le tirage n’a pas encore été effectué pour cette partie.');
const RESULTS = "//h2[normalize-space(.)='Résultats du concours']";
const ENTER = '\uE007';

/** The classes and computed colours of a card and its message line. */
function cardLook(page, numero) {
  return page.exec(
    `const c = document.evaluate(arguments[0], document).iterateNext(); const note = c.querySelector('p');
     return { className: c.className, background: getComputedStyle(c).backgroundColor,
              note: note ? note.textContent : null, tone: note ? getComputedStyle(note).color : null };`,
    [x.card(numero)],
  );
}

/** The focused element, as the name of the field and the row of the results table it stands in. */
const focused = (page) => page.exec('const e = document.activeElement; return e ? `${e.getAttribute("name")}@${e.closest("tbody tr") ? e.closest("tr").rowIndex : -1}` : null;');

/** Types both scores of every table of the round shown, then validates it. */
async function playRound(page, pairs) {
  for (const [i, [a, b]] of pairs.entries()) {
    await page.typeScore(i + 1, 'a', String(a));
    await page.typeScore(i + 1, 'b', String(b));
  }
  for (let n = 1; n <= pairs.length; n++) await page.waitEtat(n, 'finished');
  await page.validate();
}

const rounds = (driver, concoursId) => ask(driver, 'get_parties', { concoursId });

/** The participant ids of both sides of each table of a round, in table order. */
async function sides(driver, partieId) {
  return (await ask(driver, 'get_tables', { partieId })).map((t) => [JSON.parse(t.equipe_a), JSON.parse(t.equipe_b)]);
}

/** The order the draw follows: most points first, the smaller number first among equals. */
function rankingOrder(entries) {
  return [...entries].sort((a, b) => b.total_points - a.total_points || a.numero - b.numero).map((e) => e.participant_id);
}

/**
 * The program started for the tests of one describe, with a locked tournament set up in it;
 * the tests take what they need from the answer once the hook has run.
 */
function withTournament(options) {
  const run = {};
  before(async () => {
    run.app = await launch();
    run.driver = run.app.driver;
    await switchTo(run.driver, 'main', 30000);
    run.page = roundsPage(run.driver);
    run.concours = await setUpTournament(run.driver, options);
    run.numero = (id) => run.concours.participants.find((p) => p.id === id).numero;
  });
  after(() => run.app?.stop());
  return run;
}

describe('a team tournament of 8 teams and 4 rounds', () => {
  const nom = 'Concours des Vendanges';
  const run = withTournament({ nom, count: 8, nbParties: 4 });

  it('the first visit creates the 4 rounds and opens round 1 on its draw', async () => {
    const { page, driver, concours, numero } = run;
    await page.openRounds(concours.id, nom);
    await page.find(NOT_DRAWN);
    await page.waitLastCrumb('Partie 1');
    assert.deepEqual(await page.trail(), ['Accueil', 'Concours', nom, 'Partie 1']);
    assert.deepEqual((await rounds(driver, concours.id)).map((r) => [r.numero, r.etat]), [[1, 'pending'], [2, 'pending'], [3, 'pending'], [4, 'pending']]);
    assert.equal(await page.pressed(x.pill('Partie 1')), 'true');
    for (const label of ['Partie 2', 'Partie 3', 'Partie 4', 'Résultats']) await page.find(`${x.pill(label)}[@disabled]`);
    await page.screenshot('parties-first-visit');
  });

  it('the draw makes 4 tables; every table state shows its colour and message', async () => {
    const { page, driver, concours, numero } = run;
    await page.draw();
    for (let n = 1; n <= 4; n++) await page.waitEtat(n, 'pending');
    assert.equal((await page.findAll("//section[starts-with(@aria-label, 'Table ')]")).length, 4);
    const [round1] = await rounds(driver, concours.id);
    const [[[a1], [b1]]] = await sides(driver, round1.id);
    await page.find(`${x.card(1)}//label[normalize-space(.)='Équipe ${numero(a1)} :']`);
    await page.find(`${x.card(1)}//label[normalize-space(.)='Équipe ${numero(b1)} :']`);

    await page.typeScore(1, 'a', '1000');
    await page.waitEtat(1, 'waiting');
    await page.typeScore(2, 'a', '450');
    await page.typeScore(2, 'b', '1494');
    await page.waitEtat(2, 'error_minimum');
    await page.typeScore(3, 'a', '1000');
    await page.typeScore(3, 'b', '900');
    await page.waitEtat(3, 'error_sum');
    const looks = [];
    for (const n of [1, 2, 3, 4]) looks.push(await cardLook(page, n));
    const [waiting, minimum, sum, pending] = looks;
    assert.match(pending.className, /bg-gray-100/);
    assert.equal(pending.note, 'Note : Aucun score renseigné.');
    assert.match(waiting.className, /bg-yellow-100/);
    assert.equal(waiting.note, 'Note : Score incomplet.');
    assert.match(minimum.className, /bg-red-100/);
    assert.equal(minimum.note, 'Note : Score insuffisant (min. 500).');
    assert.match(sum.className, /bg-red-100/);
    assert.equal(sum.note, 'Note : Total incorrect (1900 au lieu de 1944).');
    // grey, yellow and red cards, each message in a darker tone of its card
    assert.equal(new Set(looks.map((l) => l.background)).size, 3);
    assert.equal(new Set(looks.map((l) => l.tone)).size, 3);
    for (const l of looks) assert.notEqual(l.background, 'rgba(0, 0, 0, 0)');
    await page.find(`${x.button('Valider les scores')}[@disabled]`);
    await page.screenshot('parties-table-states');

    await page.typeScore(3, 'b', '944');
    await page.waitEtat(3, 'finished');
    const finished = await cardLook(page, 3);
    assert.match(finished.className, /bg-green-200/);
    assert.equal(finished.note, 'Note : Scores validés.');
    assert.ok(!looks.some((l) => l.background === finished.background || l.tone === finished.tone));
  });

  it('typing "1944" quickly stores 1944', async () => {
    const { page, driver, concours, numero } = run;
    const [round1] = await rounds(driver, concours.id);
    const sideA = async () => (await ask(driver, 'get_tables', { partieId: round1.id }))[3].score_a;
    await page.typeScore(4, 'a', '1944');
    await page.waitEtat(4, 'waiting');
    await until('1944 stored', async () => (await sideA()) === 1944);
    assert.equal(await page.value(x.score(4, 'a')), '1944');

    // faster than any save: the four keystrokes of "1944" in one go, then nothing
    await page.typeScore(4, 'a', '');
    await page.waitEtat(4, 'pending');
    await page.exec(
      `const field = document.evaluate(arguments[0], document).iterateNext();
       const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       field.focus();
       for (const text of ['1', '19', '194', '1944']) {
         setValue.call(field, text);
         field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: text.at(-1) }));
       }
       field.blur();`,
      [x.score(4, 'a')],
    );
    await page.waitEtat(4, 'waiting');
    await until('1944 stored again', async () => (await sideA()) === 1944);
    await page.find(`//table//tr[td[normalize-space(.)='1944']]`); // the ranking has followed
    assert.equal(await sideA(), 1944);
    assert.equal(await page.value(x.score(4, 'a')), '1944');
  });

  it('content that is not a whole number reads 0: its side is stored as null, the hint stays until mended', async () => {
    const { page, driver, concours } = run;
    const [round1] = await rounds(driver, concours.id);
    const table4 = async () => (await ask(driver, 'get_tables', { partieId: round1.id }))[3];
    for (const [i, [typed, hint]] of [
      ['1.5', 'Score non enregistré : nombre entier attendu.'],
      ['12,5', 'Score non enregistré : nombre entier attendu.'],
      ['1 000', 'Score non enregistré : nombre entier attendu.'],
      ['9007199254740993', 'Score non enregistré : nombre hors limites.'],
    ].entries()) {
      await page.typeScore(4, 'b', '944');
      await until('944 stored', async () => (await table4()).score_b === 944);
      await page.typeScore(4, 'b', typed);
      await page.find(`${x.card(4)}//p[@role='alert'][normalize-space(.)='${hint}']`);
      // A save of the other side carries this side's latest value: once it is stored, so is that.
      const stamp = 600 + i;
      await page.typeScore(4, 'a', String(stamp));
      await until(`${stamp} stored beside "${typed}"`, async () => (await table4()).score_a === stamp);
      assert.equal((await table4()).score_b, null, `"${typed}" left a score stored`);
      await page.find(`${x.card(4)}//p[@role='alert'][normalize-space(.)='${hint}']`);
      if (i === 2) await page.screenshot('parties-refused-score');
    }
    await page.typeScore(4, 'b', '');
    await page.gone(`${x.card(4)}//p[@role='alert']`);
    await page.typeScore(4, 'a', '');
    await until('both sides cleared', async () => {
      const t = await table4();
      return t.score_a === null && t.score_b === null;
    });
    await page.waitEtat(4, 'pending');
  });

  it('validation comes only once every table is finished; round 2 is then drawn in ranking order', async () => {
    const { page, driver, concours, numero } = run;
    await page.find(`${x.button('Valider les scores')}[@disabled]`);
    // distinct totals, so that the ranking has one order
    await playRound(page, [[1100, 844], [1050, 894], [1000, 944], [980, 964]]);
    await page.find(NOT_DRAWN);
    await page.waitLastCrumb('Partie 2');
    assert.equal(await page.pressed(x.pill('Partie 2')), 'true');
    await page.find(`${x.pill('Partie 3')}[@disabled]`);
    await page.draw();

    const list = await rounds(driver, concours.id);
    assert.deepEqual(list.map((r) => r.etat), ['finished', 'active', 'pending', 'pending']);
    const ranking = await ask(driver, 'get_classement_partie', { concoursId: concours.id, partieNumero: 1 });
    assert.deepEqual(ranking.map((e) => e.total_points), [1100, 1050, 1000, 980, 964, 944, 894, 844]);
    const order = ranking.map((e) => e.participant_id);
    assert.deepEqual(await sides(driver, list[1].id), [0, 2, 4, 6].map((i) => [[order[i]], [order[i + 1]]]));
    // the first card opposes the first two of the ranking, which the panel beside it shows
    await page.find(`${x.card(1)}//label[normalize-space(.)='Équipe ${numero(order[0])} :']`);
    await page.find(`${x.card(1)}//label[normalize-space(.)='Équipe ${numero(order[1])} :']`);
    await page.find(`//table//tr[td[normalize-space(.)='#1']][td[normalize-space(.)='${numero(order[0])}']][td[normalize-space(.)='1100']]`);
    await page.screenshot('parties-round-2');
  });

  it('a finished round opens read-only', async () => {
    const { page, driver, concours, numero } = run;
    await page.click(x.pill('Partie 1'));
    await page.waitLastCrumb('Partie 1');
    await page.find(`${x.score(1, 'a')}[@disabled]`);
    assert.equal(await page.value(x.score(1, 'a')), '1100');
    await page.find(`${x.button('Valider les scores')}[@disabled]`);
    await page.click(x.pill('Partie 2'));
    await page.find(`${x.score(1, 'a')}[not(@disabled)]`);
    await page.waitLastCrumb('Partie 2');
  });

  it('rounds 2 to 4 are played to the results, where the prizes are recorded and the focus moves down', async () => {
    const { page, driver, concours, numero } = run;
    await playRound(page, [[1000, 944], [1200, 744], [900, 1044], [972, 972]]);
    await page.draw();
    await playRound(page, [[1400, 544], [700, 1244], [1001, 943], [800, 1144]]);
    await page.draw();
    await playRound(page, [[1300, 644], [600, 1344], [1111, 833], [999, 945]]);

    await page.find(RESULTS);
    await page.waitLastCrumb('Résultats');
    assert.equal(await page.heading(), nom);
    assert.equal(await page.pressed(x.pill('Résultats')), 'true');
    const ranking = await ask(driver, 'get_classement_partie', { concoursId: concours.id, partieNumero: 4 });
    assert.equal(ranking.length, 8);
    const rows = await page.exec("return Array.from(document.querySelectorAll('table tbody tr')).map((r) => Array.from(r.cells).slice(0, 4).map((c) => c.textContent));");
    assert.deepEqual(rows, ranking.map((e) => [`#${e.rang}`, String(e.numero), e.label, String(e.total_points)]));

    await page.keys(x.prize(1), `Un jambon${ENTER}`);
    await page.find(x.toast('Lot enregistré !'));
    await until('the focus in row 2', async () => (await focused(page)) === 'lot@2');
    await page.keys(x.prize(2), '  Bouteille ');
    await page.click("(//table//tbody/tr)[2]//button[@aria-label='Enregistrer le lot']");
    await until('the focus in row 3', async () => (await focused(page)) === 'lot@3');
    await page.keys(x.prize(3), `   ${ENTER}`);
    await until('the focus in row 4', async () => (await focused(page)) === 'lot@4');
    await page.screenshot('parties-results');

    const lots = async () => new Map((await ask(driver, 'get_participants', { concoursId: concours.id })).map((p) => [p.id, p.lot]));
    const [first, second, third] = ranking.map((e) => e.participant_id);
    await until('the prizes stored', async () => {
      const l = await lots();
      return l.get(first) === 'Un jambon' && l.get(second) === '  Bouteille ';
    });
    assert.equal((await lots()).get(third), null);
    // after the last row the focus stays
    await page.keys(x.prize(8), `Fleurs${ENTER}`);
    await until('the last prize stored', async () => (await lots()).get(ranking[7].participant_id) === 'Fleurs');
    assert.equal(await focused(page), 'lot@8');
  });

  it('a later visit arrives on the results', async () => {
    const { page, driver, concours, numero } = run;
    await page.click("//header//button[@aria-label='Retour']");
    await page.click(x.button('Accéder au concours'));
    await page.find(RESULTS);
    await page.waitLastCrumb('Résultats');
    assert.equal(await page.pressed(x.pill('Résultats')), 'true');
    assert.equal(await page.value(x.prize(1)), 'Un jambon');
    assert.equal((await rounds(driver, concours.id)).length, 4);
  });
});

describe('an individual tournament of 8 players', () => {
  const nom = 'Belote en individuel';
  const run = withTournament({ nom, mode: 'individuel', count: 8, nbParties: 2 });

  it('is played from the first draw to the results, round 2 in ranking order', async () => {
    const { page, driver, concours, numero } = run;
    await page.openRounds(concours.id, nom);
    await page.draw();
    const [round1] = await rounds(driver, concours.id);
    const drawn = await sides(driver, round1.id);
    assert.equal(drawn.length, 2);
    for (const [n, [a, b]] of drawn.entries()) {
      await page.find(`${x.card(n + 1)}//label[normalize-space(.)='Participants ${numero(a[0])} et ${numero(a[1])} :']`);
      await page.find(`${x.card(n + 1)}//label[normalize-space(.)='Participants ${numero(b[0])} et ${numero(b[1])} :']`);
    }
    await page.find("//input[@type='number']/following-sibling::label[normalize-space(.)='N° participant']");
    await page.screenshot('parties-individual-round-1');
    await playRound(page, [[1100, 844], [1000, 944]]);

    await page.draw();
    const ranking = await ask(driver, 'get_classement_partie', { concoursId: concours.id, partieNumero: 1 });
    // both partners of a side share its score: four totals, two players each
    assert.deepEqual(ranking.map((e) => e.total_points), [1100, 1100, 1000, 1000, 944, 944, 844, 844]);
    const order = rankingOrder(ranking);
    const [, round2] = await rounds(driver, concours.id);
    assert.deepEqual(await sides(driver, round2.id), [
      [[order[0], order[1]], [order[2], order[3]]],
      [[order[4], order[5]], [order[6], order[7]]],
    ]);
    await playRound(page, [[972, 972], [1444, 500]]);

    await page.find(RESULTS);
    await page.waitLastCrumb('Résultats');
    const results = await ask(driver, 'get_classement_partie', { concoursId: concours.id, partieNumero: 2 });
    assert.equal(results.length, 8);
    const labels = await page.exec("return Array.from(document.querySelectorAll('table tbody tr')).map((r) => r.cells[2].textContent);");
    assert.deepEqual(labels, results.map((e) => e.label));
    assert.ok(labels.every((l) => /^Joueur \d$/.test(l)));
    await page.keys(x.prize(1), `Une coupe${ENTER}`);
    await until('the focus in row 2', async () => (await focused(page)) === 'lot@2');
    await page.screenshot('parties-individual-results');
  });
});

describe('a tournament of 64 teams', () => {
  const nom = 'Grand concours de la Saint-Martin';
  const run = withTournament({ nom, count: 64, nbParties: 3 });

  it('shows its 32 tables, and the filters find a table and a team', async () => {
    const { page, driver, concours, numero } = run;
    await page.openRounds(concours.id, nom);
    await page.draw();
    await page.find(x.card(32));
    const cards = () => page.findAll("//section[starts-with(@aria-label, 'Table ')]");
    assert.equal((await cards()).length, 32);
    const [round1] = await rounds(driver, concours.id);
    const drawn = await sides(driver, round1.id);
    const team = numero(drawn[22][1][0]); // side B of table 23

    await page.retype("//input[following-sibling::label[normalize-space(.)='N° table']]", '17');
    await until('table 17 alone', async () => (await cards()).length === 1);
    await page.find(x.card(17));
    await page.retype("//input[following-sibling::label[normalize-space(.)='N° table']]", '');
    await page.retype("//input[following-sibling::label[normalize-space(.)='N° équipe']]", String(team));
    await until(`the table of team ${team}`, async () => (await cards()).length === 1);
    await page.find(`${x.card(23)}//label[normalize-space(.)='Équipe ${team} :']`);
    await page.typeScore(23, 'b', '944');
    await page.waitEtat(23, 'waiting');
    await page.screenshot('parties-64-teams-filtered');
    await page.retype("//input[following-sibling::label[normalize-space(.)='N° équipe']]", '');
    await until('every table again', async () => (await cards()).length === 32);
    await page.typeScore(32, 'a', '1000');
    await page.typeScore(32, 'b', '944');
    await page.waitEtat(32, 'finished');
    await page.find(`//table//tr[td[normalize-space(.)='1000']]`);
    await page.screenshot('parties-64-teams');
  });
});
