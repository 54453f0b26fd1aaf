// Tournaments through the pages of the real program: the creation form and its
// constraint check, the registrations of a team and of an individual tournament up to
// the lock, the CSV files, the archive export, deletion and import back, and the
// dashboard. Native dialogs are answered from a queue file; every effect is checked in
// the files written and in the core's own answers. Screenshots go to artifacts/.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { call, freshDataFolder, launch, resizeMain, switchTo, until } from '../lib/harness.mjs';
import { pageOf, xpathText } from '../lib/page.mjs';

const ENTER = '\uE007';
const button = (label) => `//button[normalize-space(.)=${xpathText(label)}]`;
const labelled = (label) => `//button[@aria-label=${xpathText(label)}]`;
const entry = (label) => `//aside[@aria-label='Menu principal']//button[normalize-space(.)=${xpathText(label)}]`;
const dialog = "//section[@role='dialog']";
const toast = (text) => `//li[@data-sonner-toast][.//*[normalize-space(.)=${xpathText(text)}]]`;
const form = "//form[@id='concours-form']";
const entryForm = "//form[@aria-label='Inscription']";
const cardOf = (id) => `//li[@data-concours-id='${id}']`;

// A name that would run a script if it were read as markup.
const TEAM_NAME = 'Belote <img src=x onerror=window.__ran=1> & "amis"';
const SOLO_NAME = 'Individuel   du  dimanche';
// West of Greenwich, where a stored day read as a UTC midnight would be the day before.
const ZONE = 'America/Los_Angeles';
/** Matches an element whose text is `text`, white space runs counted as one. */
const same = (text) => `normalize-space(.)=normalize-space(${xpathText(text)})`;

const CASES = [
  {
    mode: 'equipes',
    name: TEAM_NAME,
    modeCard: 'Équipes',
    count: 6,
    tableOf: 2,
    refusal: "Le nombre d'équipes doit être un multiple de 2.",
    fields: ['joueur1', 'joueur2'],
    names: (i) => [`<b>J${i}a</b>`, `J${i}b`],
    label: (p) => `${p.joueur1} & ${p.joueur2}`,
    deleteTitle: 'Supprimer cette équipe ?',
    typedDate: '14062025',
    header: 'numero,joueur1,joueur2',
    csvRow: (p) => `${p.numero},${p.joueur1},${p.joueur2}`,
    faulty: 'numero,joueur1,joueur2\n40,Zoé,Yann\n41,Xavier\n',
  },
  {
    mode: 'individuel',
    name: SOLO_NAME,
    modeCard: 'Individuel',
    count: 8,
    tableOf: 4,
    refusal: 'Le nombre de participants doit être un multiple de 4.',
    fields: ['nom'],
    names: (i) => [`Joueur & ${i}`],
    label: (p) => p.nom,
    deleteTitle: 'Supprimer ce participant ?',
    typedDate: '14/6/2025',
    header: 'numero,nom',
    csvRow: (p) => `${p.numero},${p.nom.includes(',') ? `"${p.nom}"` : p.nom}`,
    faulty: 'numero,nom\n40,Zoé\n41\n',
  },
];

describe('tournaments through the pages', () => {
  let app;
  let page;
  let answers;
  const ids = {};

  /** Queues the answers of the next native dialogs. */
  const answer = (...lines) => writeFileSync(answers, lines.map((l) => `${l}\n`).join(''));
  const core = async (cmd, args = {}) => {
    const r = await call(app.driver, cmd, args);
    assert.ok(!('err' in r), `${cmd}: ${r.err}`);
    return r.ok;
  };
  /** The text of the focused button once the dialog has set its focus. */
  const focusedIn = (label) =>
    until(`the focus on ${label}`, async () => (await page.exec('return document.activeElement?.textContent ?? null;')) === label);
  const confirm = async (title, label) => {
    await page.find(`${dialog}//h2[normalize-space(.)=${xpathText(title)}]`);
    await page.click(`${dialog}${button(label)}`);
    await page.gone(dialog);
  };
  const rowText = () =>
    page.exec(`return Array.from(document.querySelectorAll('li span.font-semibold')).map((s) => s.textContent);`);
  const participants = (c) => core('get_participants', { concoursId: ids[c.mode] });
  const register = async (c, i) => {
    const values = c.names(i);
    for (const [k, f] of c.fields.entries()) {
      await page.type(`${entryForm}//input[@name='${f}']`, values[k] + (k === c.fields.length - 1 ? ENTER : ''));
    }
    await page.find(`//li//span[normalize-space(.)=${xpathText(`${i}. ${c.label(Object.fromEntries(c.fields.map((f, k) => [f, values[k]])))}`)}]`);
  };
  const noScriptRan = async () => {
    assert.equal(await page.exec('return window.__ran === undefined && !document.querySelector("img[src=x]") && [...document.querySelectorAll("b")].every((b) => b.closest("[data-sonner-toast]"));'), true);
  };

  before(async () => {
    // The dialogs' answer queue lives in the data folder; an empty queue would show
    // the real dialog, so every test queues what it needs.
    const dataDir = freshDataFolder();
    answers = join(dataDir, 'answers');
    answer();
    // A system whose locale is neither French nor set: the pages are French all the same.
    app = await launch({ dataDir, env: { TZ: ZONE, DV_DIALOG_ANSWERS: answers, LANG: 'C', LC_ALL: 'C' } });
    await switchTo(app.driver, 'main', 30000);
    page = pageOf(app.driver);
    await page.waitHeading('Accueil', 20000);
    assert.equal(await page.exec('return Intl.DateTimeFormat().resolvedOptions().timeZone;'), ZONE);
  });
  after(() => app?.stop());

  it('the dashboard and the list start with no tournament, and the import button alone', async () => {
    await page.find(`//p[normalize-space(.)='Nombre total de concours']/preceding-sibling::div//span[normalize-space(.)='0']`);
    await page.find("//p[normalize-space(.)='Aucun concours enregistré.']");
    await page.find(labelled('Importer un concours'));
    assert.deepEqual(await page.findAll(labelled('Affichage en grille')), []);
    await page.screenshot('concours-dashboard-empty');
    await page.click(entry('Concours'));
    await page.waitHeading('Concours');
    await page.find("//p[normalize-space(.)='Aucun concours enregistré.']");
    await page.find(labelled('Importer un concours'));
    assert.deepEqual(await page.findAll(labelled('Affichage en liste')), []);
  });

  for (const c of CASES) {
    it(`${c.mode}: the form stops an empty name, then creates the tournament`, async () => {
      await page.click(entry('Accueil'));
      await page.click(button('Nouveau concours'));
      await page.waitHeading('Nouveau concours');
      await page.click(`${form}//button[./span[normalize-space(.)=${xpathText(c.modeCard)}]]`);
      if (c.mode === 'equipes') await page.screenshot('concours-creation-form');

      const field = (name) => `return document.querySelector('#concours-form input[name=${name}]').validationMessage;`;
      await page.click(button('Créer le concours'));
      await confirm('Valider la création de ce concours ?', 'Oui, créer le concours');
      // French, whatever the system's language.
      assert.equal(await page.exec(field('nom')), 'Veuillez renseigner ce champ.');
      assert.equal(await page.exec(field('date')), 'Veuillez renseigner ce champ.');
      assert.equal(await page.heading(), 'Nouveau concours');

      // Typed from the keyboard in French order: a day that does not exist is refused.
      await page.type(`${form}//input[@name='nom']`, c.name);
      await page.type(`${form}//input[@name='date']`, '31/02/2025');
      await page.click(button('Créer le concours'));
      await confirm('Valider la création de ce concours ?', 'Oui, créer le concours');
      assert.match(await page.exec(field('date')), /^Date invalide/);
      await page.type(`${form}//input[@name='date']`, '14/06/2025');
      assert.equal(await page.exec(field('date')), '');
      // Emptied as a user does (select all, delete), so that the page hears of it.
      await app.driver.elementSendKeys(await page.find(`${form}//input[@name='nom']`), '\uE009a\uE009\uE003');
      await page.type(`${form}//input[@name='date']`, c.typedDate);
      await page.click(button('Créer le concours'));
      await confirm('Valider la création de ce concours ?', 'Oui, créer le concours');
      assert.equal(await page.exec(field('nom')), 'Veuillez renseigner ce champ.');
      assert.equal(await page.heading(), 'Nouveau concours');
      assert.equal((await core('list_concours')).filter((x) => x.nom === c.name).length, 0);

      await page.type(`${form}//input[@name='nom']`, c.name);
      await page.type(`${form}//input[@name='lieu']`, `Salle des fêtes${ENTER}`);
      await confirm('Valider la création de ce concours ?', 'Oui, créer le concours');
      await page.waitHeading(c.name);
      await page.find(toast('Concours enregistré !'));

      const made = (await core('list_concours')).filter((x) => x.nom === c.name);
      assert.equal(made.length, 1);
      ids[c.mode] = made[0].id;
      assert.deepEqual(
        { ...made[0], id: 0, created_at: null, updated_at: null },
        {
          id: 0, nom: c.name, lieu: 'Salle des fêtes', date: '2025-06-14', nb_parties: 4, min_points_equipe: 500,
          donnes_par_partie: 12, points_par_tour: 162, total_points_table: 1944, mode_participation: c.mode,
          mode_tirage: 'classement', reglement: '', inscriptions_bloquees: 0, created_at: null, updated_at: null,
        },
      );
      await page.find(`${form}//p[normalize-space(.)='Date : samedi 14 juin 2025']`);
      await page.find(`${form}//p[${same(c.name)}]`);
      assert.deepEqual(await page.trail(), ['Accueil', 'Concours', c.name]);
      await noScriptRan();
    });

    it(`${c.mode}: registers ${c.count}, corrects, deletes, is refused, adds one more, locks and opens the rounds`, async () => {
      await page.find("//p[normalize-space(.)='Aucun participant pour le moment.']");
      for (let i = 1; i <= c.count; i++) await register(c, i);

      // Correct number 3.
      await page.click(labelled('Modifier 3'));
      await page.find(`${entryForm}${button('Enregistrer')}`);
      const last = c.fields[c.fields.length - 1];
      await page.type(`${entryForm}//input[@name='${last}']`, `Corrigé${ENTER}`);
      await page.find(`${entryForm}${button('Ajouter')}`);
      await until('the correction', async () => (await participants(c)).find((p) => p.numero === 3)?.[last] === 'Corrigé');

      // Delete number 2: the next number stays above the largest.
      await page.click(labelled('Supprimer 2'));
      // A deletion starts on "Annuler": a double Enter on the bin deletes nothing.
      await focusedIn('Annuler');
      await confirm(c.deleteTitle, 'Oui, supprimer');
      await until('the deletion', async () => (await participants(c)).length === c.count - 1);
      assert.equal((await participants(c)).some((p) => p.numero === 2), false);

      await page.click(button('Accéder au concours'));
      await page.find(`${dialog}//*[normalize-space(.)=${xpathText(c.refusal)}]`);
      await confirm('Impossible de lancer le concours', 'OK');
      assert.equal((await core('get_concours', { id: ids[c.mode] })).inscriptions_bloquees, 0);

      await register(c, c.count + 1);
      const list = await participants(c);
      assert.deepEqual(list.map((p) => p.numero), [1, ...Array.from({ length: c.count - 1 }, (_, k) => k + 3)]);
      for (const p of list) {
        if (c.mode === 'equipes') assert.equal(p.nom, null);
        else assert.deepEqual([p.joueur1, p.joueur2], [null, null]);
      }
      assert.deepEqual(await rowText(), list.map((p) => `${p.numero}. ${c.label(p)}`));
      await noScriptRan();
      if (c.mode === 'equipes') await page.screenshot('concours-edit-open');

      await page.click(button('Accéder au concours'));
      await focusedIn('Oui, verrouiller');
      await confirm('Verrouiller les inscriptions ?', 'Oui, verrouiller');
      await page.find(toast('Inscriptions verrouillées. Le concours peut commencer !'));
      // The rounds page names its first round once it has read (or created) them.
      await until('the rounds page', async () => (await page.trail()).at(-1) === 'Partie 1');
      assert.equal(await page.heading(), c.name);
      assert.deepEqual(await page.trail(), ['Accueil', 'Concours', c.name, 'Partie 1']);
      assert.equal((await core('get_concours', { id: ids[c.mode] })).inscriptions_bloquees, 1);
    });

    it(`${c.mode}: the locked panel corrects and exchanges CSV files; a faulty file changes nothing`, async () => {
      await page.click("//header//button[@aria-label='Retour']");
      await page.waitHeading(c.name);
      await page.find(labelled('Modifier 1'));
      assert.deepEqual(await page.findAll(entryForm), []);
      assert.deepEqual(await page.findAll("//button[starts-with(@aria-label, 'Supprimer ')]"), []);
      if (c.mode === 'equipes') await page.screenshot('concours-edit-locked');

      const before = await participants(c);
      const csv = join(app.dataDir, `${c.mode}.csv`);
      answer(csv);
      await page.click(labelled('Télécharger la liste des participants (CSV)'));
      await page.find(toast('Participants exportés'));
      assert.equal(readFileSync(csv, 'utf8'), `${[c.header, ...before.map(c.csvRow)].join('\n')}\n`);

      const faulty = join(app.dataDir, `${c.mode}-faulty.csv`);
      writeFileSync(faulty, c.faulty);
      answer(faulty);
      await page.click(labelled('Importer des participants (CSV)'));
      await confirm('Importer des participants', 'Importer');
      await page.find(toast("Erreur lors de l'import : Erreur CSV"));
      assert.deepEqual(await participants(c), before);
      assert.deepEqual(await rowText(), before.map((p) => `${p.numero}. ${c.label(p)}`));
    });
  }

  it('the list in both views; the archives go out, and come back locked at the head of the list', async () => {
    await page.click(entry('Concours'));
    await page.waitHeading('Concours');
    await page.find(cardOf(ids.equipes));
    await page.find("//ul[@data-view='grid']");
    await page.screenshot('concours-list-grid');
    await page.click(labelled('Affichage en liste'));
    await page.find("//ul[@data-view='list']");
    await page.screenshot('concours-list-list');
    await page.click(labelled('Affichage en grille'));
    // The card's date: the stored day in the web view's short form, French whatever the
    // system's locale, and not the day before.
    assert.equal(await page.exec('return navigator.language;'), 'fr-FR');
    assert.equal(await page.text(`${cardOf(ids.equipes)}/p[last()]`), '14/06/2025');
    assert.equal(await page.text(`${cardOf(ids.equipes)}//h3`), TEAM_NAME);
    await noScriptRan();

    for (const c of CASES) {
      const file = join(app.dataDir, `${c.mode}.json`);
      answer(file);
      await page.click(`${cardOf(ids[c.mode])}${labelled(`Exporter ${c.name}`)}`);
      await page.find(toast('Concours exporté'));
      const archive = JSON.parse(readFileSync(file, 'utf8'));
      assert.equal(archive.meta.format, 'donnevale-export');
      assert.equal(archive.concours.nom, c.name);
      assert.equal(archive.concours.inscriptions_bloquees, 1);
      assert.deepEqual(
        archive.participants.map((p) => p.numero),
        (await participants(c)).map((p) => p.numero),
      );

      await page.click(`${cardOf(ids[c.mode])}${labelled(`Supprimer ${c.name}`)}`);
      await focusedIn('Annuler');
      await confirm('Supprimer ce concours ?', 'Oui, supprimer');
      await page.find(toast('Concours supprimé'));
      await page.gone(cardOf(ids[c.mode]));
      assert.equal((await core('list_concours')).some((x) => x.id === ids[c.mode]), false);
      assert.deepEqual(await participants(c), []);

      if (c.mode === 'equipes') {
        // The other tournament keeps the list (and its import button) on screen.
        answer(file);
        await page.click(labelled('Importer un concours'));
        await confirm('Importer un concours', 'Importer');
        await page.find(toast('Concours importé avec succès'));
        await until('the imported tournament at the head of the list', async () =>
          page.exec(`const h = document.querySelector('ul[data-view] > li h3'); return h !== null && h.textContent === arguments[0];`, [c.name]),
        );
        const imported = (await core('list_concours'))[0];
        assert.equal(imported.nom, c.name);
        assert.equal(imported.inscriptions_bloquees, 1);
        ids.imported = imported.id;
        assert.equal((await core('get_participants', { concoursId: imported.id })).length, c.count);

        await page.click(`${cardOf(imported.id)}//h3`);
        await page.waitHeading(c.name);
        await page.find(labelled('Modifier 1'));
        assert.deepEqual(await page.findAll(entryForm), []);
        assert.deepEqual(await page.findAll("//button[starts-with(@aria-label, 'Supprimer ')]"), []);
        await page.click(entry('Concours'));
        await page.waitHeading('Concours');
      }
    }
    // The individual tournament was the last one: its archive is imported into a list
    // that still holds the imported team tournament.
    answer(join(app.dataDir, 'individuel.json'));
    await page.click(labelled('Importer un concours'));
    await confirm('Importer un concours', 'Importer');
    await page.find(toast('Concours importé avec succès'));
    const head = (await core('list_concours'))[0];
    assert.equal(head.nom, SOLO_NAME);
    assert.equal(head.inscriptions_bloquees, 1);
    assert.equal((await core('get_participants', { concoursId: head.id })).length, 8);
  });

  it('a cancelled file choice or confirmation does nothing', async () => {
    const count = (await core('list_concours')).length;
    answer('cancel');
    await page.click(labelled('Importer un concours'));
    await until('the queued answer taken', async () => readFileSync(answers, 'utf8') === '');
    assert.deepEqual(await page.findAll(dialog), []);
    answer(join(app.dataDir, 'individuel.json'));
    await page.click(labelled('Importer un concours'));
    await confirm('Importer un concours', 'Annuler');
    assert.equal((await core('list_concours')).length, count);
  });

  it('a fresh installation at 1366 × 768 imports an archive from its empty dashboard, then from its empty list', async () => {
    const archive = join(app.dataDir, 'equipes.json');
    const dataDir = freshDataFolder();
    const queue = join(dataDir, 'answers');
    writeFileSync(queue, `${archive}\n${archive}\n`);
    const fresh = await launch({ dataDir, env: { DV_DIALOG_ANSWERS: queue } });
    try {
      const { driver } = fresh;
      await switchTo(driver, 'main', 30000);
      const other = pageOf(driver);
      await other.waitHeading('Accueil', 20000);
      await resizeMain(driver, [1366, 768]);
      const imported = async () => {
        const list = await call(driver, 'list_concours', {});
        assert.ok(!('err' in list), list.err);
        return list.ok;
      };
      for (const place of ['Accueil', 'Concours']) {
        await other.click(entry(place));
        await other.waitHeading(place);
        await other.find("//p[normalize-space(.)='Aucun concours enregistré.']");
        await other.screenshot(`concours-import-empty-${place === 'Accueil' ? 'dashboard' : 'list'}-1366x768`);
        await other.click(labelled('Importer un concours'));
        await other.find(`${dialog}//h2[normalize-space(.)='Importer un concours']`);
        await other.click(`${dialog}${button('Importer')}`);
        await other.find(toast('Concours importé avec succès'));
        const [made] = await imported();
        assert.equal(made.nom, TEAM_NAME);
        await other.find(`${cardOf(made.id)}//h3`);
        await other.gone("//p[normalize-space(.)='Aucun concours enregistré.']");
        await other.find(labelled('Affichage en grille'));
        if (place === 'Accueil') await other.screenshot('concours-import-done-dashboard-1366x768');
        // Empty again for the list's own import.
        assert.ok(!('err' in (await call(driver, 'delete_concours', { id: made.id }))));
      }
      assert.deepEqual(await imported(), []);
    } finally {
      await fresh.stop();
    }
  });

  it('the dashboard counts the tournaments and shows the latest', async () => {
    await page.click(entry('Accueil'));
    await page.waitHeading('Accueil');
    await page.find("//header//p[normalize-space(.)='Bienvenue 👋']");
    const count = await core('count_concours');
    assert.equal(count, 2);
    await page.find(`//p[normalize-space(.)='Nombre total de concours']/preceding-sibling::div//span[normalize-space(.)='2']`);
    assert.equal((await page.findAll('//ul[@data-view]/li')).length, 2);
    await page.screenshot('concours-dashboard');

    // From the toolbar's last button, Tab reaches the first card, and Enter opens it.
    const [head] = await core('list_concours', { limit: 4 });
    await page.exec(`document.querySelector("button[aria-label='Affichage en grille']").focus();`);
    await app.driver.performActions([{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE004' }, { type: 'keyUp', value: '\uE004' }] }]);
    assert.equal(await page.exec('return document.activeElement.getAttribute("data-concours-id");'), String(head.id));
    await app.driver.performActions([{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: ENTER }, { type: 'keyUp', value: ENTER }] }]);
    await page.waitHeading(head.nom);
  });
});
