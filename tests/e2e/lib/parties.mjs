// The rounds page on the real program: tournaments set up through the bridge, the
// road to the page through the tournament pages, and the parts of the page by XPath.
// Used by cases/parties*.test.mjs and by the page benchmark.
import { call, until } from './harness.mjs';
import { xpathText } from './page.mjs';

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
  note: (numero) => `//section[@aria-label='Table ${numero}']//p[b[normalize-space(.)='Note :']]`,
  button: (label) => `//button[normalize-space(.)=${xpathText(label)}]`,
  toast: (text) => `//li[@data-sonner-toast]//*[normalize-space(.)=${xpathText(text)}]`,
  prize: (row) => `(//table//tbody/tr)[${row}]//input[@name='lot']`,
};

/** From anywhere in the main window: the list of tournaments, the tournament, then its rounds. */
export async function openRounds(page, id, nom) {
  await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
  await page.click(`//li[@data-concours-id='${id}']`);
  await page.waitHeading(nom);
  await page.click(x.button('Accéder au concours'));
  await until('the rounds page', async () => (await page.findAll("//div[@role='toolbar']")).length > 0);
  await page.waitHeading(nom);
}

/** The text of the trail's last crumb, once it reads as wanted. */
export function waitLastCrumb(page, text) {
  return until(`last crumb ${text}`, async () => (await page.trail()).at(-1) === text);
}

/** Types one side's score as a user does (the field is emptied first). */
export function typeScore(page, numero, side, text) {
  return page.type(x.score(numero, side), text);
}

/** Waits until a card shows this table state. */
export function waitEtat(page, numero, etat, timeoutMs = 10000) {
  return until(`table ${numero} ${etat}`, async () => {
    const [el] = await page.findAll(`${x.card(numero)}[@data-etat='${etat}']`);
    return el !== undefined;
  }, timeoutMs);
}
