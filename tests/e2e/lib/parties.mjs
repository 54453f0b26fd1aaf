// The rounds page on the real program: tournaments set up through the bridge, the
// road to the page through the tournament pages, and the parts of the page by XPath.
// Used by cases/parties*.test.mjs and by the page benchmark.
import { call, launch, switchTo, until } from './harness.mjs';
import { pageOf, xpathText } from './page.mjs';

/** The answer of a command, or a thrown error with its text. */
export async function ask(driver, cmd, args = {}) {
  const r = await call(driver, cmd, args);
  if ('err' in r) throw new Error(`${cmd}: ${r.err}`);
  return r.ok;
}

/**
 * A locked tournament with `count` participants numbered from 1 (teams "Ann 1 & Bob 1",
 * or players "Joueur 1"); gives its id and the participants as stored.
 */
export async function setUpTournament(driver, { nom, mode = 'equipes', count, nbParties = 4, minPoints = 500, total = 1944, tirage = 'classement' }) {
  const id = await ask(driver, 'create_concours', {
    data: {
      nom, lieu: 'Salle des fêtes', date: '2026-04-12', nb_parties: nbParties, min_points_equipe: minPoints, donnes_par_partie: 12,
      points_par_tour: 162, total_points_table: total, mode_participation: mode, mode_tirage: tirage, reglement: null,
    },
  });
  for (let n = 1; n <= count; n++) {
    const names = mode === 'equipes' ? { joueur1: `Ann ${n}`, joueur2: `Bob ${n}` } : { nom: `Joueur ${n}` };
    await ask(driver, 'add_participant', { concoursId: id, numero: n, ...names });
  }
  await ask(driver, 'lock_concours', { id });
  return { id, participants: await ask(driver, 'get_participants', { concoursId: id }) };
}

export const x = {
  pill: (label) => `//div[@role='toolbar']//button[normalize-space(.)=${xpathText(label)}]`,
  card: (numero) => `//section[@aria-label='Table ${numero}']`,
  /** side 'a' is the first field of the card, 'b' the second */
  score: (numero, side) => `(//section[@aria-label='Table ${numero}']//input[@type='number'])[${side === 'a' ? 1 : 2}]`,
  button: (label) => `//button[normalize-space(.)=${xpathText(label)}]`,
  toast: (text) => `//li[@data-sonner-toast]//*[normalize-space(.)=${xpathText(text)}]`,
  prize: (row) => `(//table//tbody/tr)[${row}]//input[@name='lot']`,
  text: (text) => `//*[normalize-space(text())=${xpathText(text)}]`,
};

/** Page expression: the pixels of "Valider les scores" outside the window or the page area. */
export const BUTTON_CUT = `(() => {
  const view = document.querySelector('main').getBoundingClientRect();
  const top = Math.max(0, view.top), bottom = Math.min(innerHeight, view.bottom);
  const b = [...document.querySelectorAll('button')].find((e) => e.textContent === 'Valider les scores').getBoundingClientRect();
  return Math.round(Math.max(0, top - b.top) + Math.max(0, b.bottom - bottom) + Math.max(0, -b.left) + Math.max(0, b.right - innerWidth));
})()`;

// WebDriver's clear empties a field without an input event, which a page that keeps
// what is typed never hears of: a field is emptied with the keys a user would press
// (Control, a, Control again to release it, Backspace).
const SELECT_ALL_DELETE = '\uE009a\uE009\uE003';

/** A fresh program on its home page, with the rounds page's helpers: `{ app, driver, page }`. */
export async function launchOnHome() {
  const app = await launch();
  await switchTo(app.driver, 'main', 30000);
  const page = roundsPage(app.driver);
  await page.waitHeading('Accueil', 20000);
  return { app, driver: app.driver, page };
}

/** The shared page helpers, with those of the rounds page. */
export function roundsPage(driver) {
  const p = pageOf(driver);
  return Object.assign(p, {
    /** Replaces a field's text as a user does: select all, delete, type. */
    async retype(xpath, text) {
      await driver.elementSendKeys(await p.find(xpath), SELECT_ALL_DELETE + text);
    },
    typeScore: (numero, side, text) => p.retype(x.score(numero, side), text),
    /** Sends keys to the field as it is, without emptying it. */
    keys: async (xpath, text) => driver.elementSendKeys(await p.find(xpath), text),
    /** From anywhere in the main window: the list of tournaments, the tournament, then its rounds. */
    async openRounds(id, nom) {
      await p.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
      await p.click(`//li[@data-concours-id='${id}']`);
      await p.waitHeading(nom);
      await p.click(x.button('Accéder au concours'));
      await p.find("//div[@role='toolbar']");
      await p.waitHeading(nom);
    },
    /** The page area scrolled to its 'top' or its 'end'; gives the validation button's cut there. */
    buttonCutAt: (where) =>
      p.exec(`const main = document.querySelector('main');
        main.scrollTop = arguments[0] === 'top' ? 0 : main.scrollHeight;
        return ${BUTTON_CUT};`, [where]),
    waitLastCrumb: (text) => until(`last crumb ${text}`, async () => (await p.trail()).at(-1) === text),
    waitEtat: (numero, etat, timeoutMs = 10000) => p.find(`${x.card(numero)}[@data-etat='${etat}']`, timeoutMs),
    /** Whether the element of an XPath is pressed (a selected pill). */
    pressed: (xpath) => p.exec(`return document.evaluate(arguments[0], document).iterateNext()?.getAttribute('aria-pressed') ?? null;`, [xpath]),
    value: (xpath) => p.exec(`return document.evaluate(arguments[0], document).iterateNext()?.value ?? null;`, [xpath]),
    /** Draws the round shown and waits for its first table. */
    async draw() {
      await p.click(x.button('Effectuer le tirage'));
      await p.find(x.toast('Tirage effectué !'));
      await p.find(x.card(1));
    },
    /** Validates the round shown once it may be, and waits for the notification `toast`. */
    async validate(toast = 'Partie terminée !') {
      await p.find(`${x.button('Valider les scores')}[not(@disabled)]`);
      await p.click(x.button('Valider les scores'));
      await p.click(x.button('Oui, valider'));
      await p.find(x.toast(toast));
    },
  });
}
