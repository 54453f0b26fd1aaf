// Two windows of the program on one tournament: its rounds are created once.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launch, switchTo, until } from '../lib/harness.mjs';
import { ask, roundsPage, setUpTournament, x } from '../lib/parties.mjs';

const EDIT_TO_ROUNDS = x.button('Accéder au concours');

describe('two windows on one tournament', () => {
  let app;
  let driver;
  let main;
  let second;

  before(async () => {
    app = await launch();
    driver = app.driver;
    await switchTo(driver, 'main', 30000);
    main = roundsPage(driver);
    await main.find('//header//h1', 15000);
    assert.deepEqual(
      await ask(driver, 'plugin:webview|create_webview_window', { options: { label: 'second', url: '/', width: 1400, height: 900 } }),
      null,
    );
    second = roundsPage(driver);
    // both windows load the rounds page's code first, so that neither waits for it in the race below
    const warm = await setUpTournament(driver, { nom: 'Concours de rodage', count: 4, nbParties: 1 });
    for (const [label, page] of [['second', second], ['main', main]]) {
      await switchTo(driver, label);
      await page.openRounds(warm.id, 'Concours de rodage');
      await page.find(x.pill('Partie 1'));
    }
  });
  after(() => app?.stop());

  it('a window that opens the rounds while another creates them waits, then creates nothing', async () => {
    const nom = 'Concours du lundi';
    const { id } = await setUpTournament(driver, { nom, count: 4, nbParties: 3 });
    const lock = `create_parties:${id}`;
    // the second window holds the tournament's creation lock
    await switchTo(driver, 'second');
    await driver.executeAsyncScript(
      `const [name, done] = arguments;
       navigator.locks.request(name, () => new Promise((release) => { window.__release = release; done(true); }));`,
      [lock],
    );
    await switchTo(driver, 'main');
    await main.openRounds(id, nom);
    await until('the rounds page waiting for the lock', async () =>
      (await main.exec('return navigator.locks.query().then((q) => q.pending.map((l) => l.name));')).includes(lock));
    assert.deepEqual(await ask(driver, 'get_parties', { concoursId: id }), []);
    // the other window creates the rounds, then lets go
    await switchTo(driver, 'second');
    assert.equal(await ask(driver, 'create_parties', { concoursId: id, nbParties: 3 }), null);
    await second.exec('window.__release()');
    await switchTo(driver, 'main');
    await main.find(x.pill('Partie 3'));
    await main.find(x.text('Le tirage n’a pas encore été effectué pour cette partie.'));
    assert.deepEqual((await ask(driver, 'get_parties', { concoursId: id })).map((r) => r.numero), [1, 2, 3]);
  });

  it('two windows opening the rounds at the same moment create them once', async () => {
    const nom = 'Concours du mardi';
    const { id } = await setUpTournament(driver, { nom, count: 4, nbParties: 3 });
    for (const [label, page] of [['second', second], ['main', main]]) {
      await switchTo(driver, label);
      await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
      await page.click(`//li[@data-concours-id='${id}']`);
      await page.waitHeading(nom);
      await page.find(EDIT_TO_ROUNDS);
    }
    // both pages press the button at one instant of the shared clock
    const at = Date.now() + 1500;
    for (const label of ['second', 'main']) {
      await switchTo(driver, label);
      await driver.executeScript(
        `const [xpath, at] = arguments;
         setTimeout(() => document.evaluate(xpath, document).iterateNext().click(), at - Date.now());`,
        [EDIT_TO_ROUNDS, at],
      );
    }
    for (const [label, page] of [['main', main], ['second', second]]) {
      await switchTo(driver, label);
      await page.find(x.pill('Partie 3'), 15000);
    }
    assert.deepEqual((await ask(driver, 'get_parties', { concoursId: id })).map((r) => r.numero), [1, 2, 3]);
  });
});
