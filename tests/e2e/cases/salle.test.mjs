// The hall display on the real program: a second window full screen on the other
// monitor (or over the main window with one monitor), its three views, bars, zoom,
// keys and screen picker, and its results following scores saved in the main window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, switchTo, until, pages, sleep, dualDisplay, visibleWindows, resizeMain } from '../lib/harness.mjs';
import { pageOf, xpathText } from '../lib/page.mjs';
import { areaPixels, pixelDifference, screenshotArea, settledPixels } from '../lib/screen.mjs';
import { button, callOk, clickUnderPointer, geometry, hallScale, movePointer, openHall, openTournament, prepareTournament, press, windowStates, withText } from '../lib/salle.mjs';

const HALL = 'ecran-salle';

/** Sends a page-to-page event from the current page, as the remote control does. */
const send = (driver, event, payload) => callOk(driver, 'plugin:event|emit', { event, payload });

// What the second monitor shows (the web view's own screenshots stall on this display).
const shoot = (name) => screenshotArea(dualDisplay, name, { x: 1920, y: 0, width: 1280, height: 1024 });

async function placedOn(driver, [x, y, w, h]) {
  await until(`the hall at ${x},${y} ${w}×${h}`, async () => JSON.stringify(await geometry(driver)) === JSON.stringify([x, y, w, h]));
}

test('two monitors: the hall covers the other monitor, shows its three views and follows the main window', { skip: !dualDisplay && 'no two-monitor display (run.sh starts one)' }, async (t) => {
  const app = await launch({ display: dualDisplay });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main');
  const [primary, second] = (await callOk(driver, 'plugin:window|available_monitors'));
  assert.deepEqual([primary.position, primary.size, second.position, second.size], [
    { x: 0, y: 0 }, { width: 1920, height: 1080 }, { x: 1920, y: 0 }, { width: 1280, height: 1024 },
  ]);
  const { id, tables } = await prepareTournament(driver, { rounds: 3, drawn: 2, finished: 1 });
  const main = await switchTo(driver, 'main');
  await openTournament(driver, id);
  await openHall(driver);
  const hall = await switchTo(driver, HALL);
  const p = pageOf(driver);
  await placedOn(driver, [1920, 0, 1280, 1024]);
  await until('the hall full screen', () => windowStates('Écran salle', dualDisplay).some((s) => s.includes('_NET_WM_STATE_FULLSCREEN')));

  // Welcome view.
  await p.find(withText('Bienvenue'));
  await p.find(withText('Belote de Pâques', 'h1'));
  await p.find(withText('Salle des fêtes'));
  await p.find(withText('samedi 12 avril 2025'));
  await movePointer(driver);
  await p.find(button('Zoomer'));
  shoot('salle-welcome');

  // The bottom bar: drawn rounds only; the results wait for every round to finish.
  const pills = await p.exec(
    "return Array.from(document.querySelectorAll('nav[aria-label=\"Pages de l’écran salle\"] button')).map((b) => b.textContent + (b.disabled ? ' (off)' : ''))",
  );
  assert.deepEqual(pills, ['Accueil', 'Partie 1', 'Partie 2', 'Partie 3 (off)', 'Résultats (off)']);

  // Round view, zoomed in and out.
  await p.click(button('Partie 2'));
  await p.find(withText('Partie 2', 'span'));
  const numeros = await until('the table cards', async () => {
    const cards = await p.exec("return Array.from(document.querySelectorAll('[data-testid=\"table-card\"]')).map((c) => Array.from(c.querySelectorAll('span')).map((s) => s.textContent))");
    return cards.length === tables[1].length ? cards : null;
  });
  assert.deepEqual(numeros.flat().map(Number).sort((a, b) => a - b), [1, 2, 3, 4, 5, 6, 7, 8]);
  const cardFont = async () => Math.round(parseFloat(await p.exec("return getComputedStyle(document.querySelector('[data-testid=\"table-card\"]')).fontSize")) * 10) / 10;
  assert.equal(await cardFont(), 16);
  await p.click(button('Zoomer'));
  assert.equal(await hallScale(driver), '1.2');
  assert.equal(await cardFont(), 19.2);
  await p.click(button('Dézoomer'));
  await p.click(button('Dézoomer'));
  assert.equal(await hallScale(driver), '0.9');
  await p.click(button('Zoomer'));
  assert.equal(await hallScale(driver), '1.1');
  shoot('salle-partie');

  // Results, asked by the main window although the hall's own list has them disabled.
  await driver.switchToWindow(main);
  const ranking = await callOk(driver, 'get_classement_partie', { concoursId: id, partieNumero: 3 });
  await send(driver, 'salle:navigate', { view: 'resultats' });
  await driver.switchToWindow(hall);
  const shows = (entry) => p.find(`//p[normalize-space()=${xpathText(`Équipe ${entry.numero}`)}]/preceding-sibling::p[normalize-space()=${xpathText(`${entry.total_points} pts`)}]`);
  await p.find(withText('#1'));
  await shows(ranking[0]);
  await press(driver, 'ArrowRight');
  await press(driver, 'ArrowRight');
  await shows(ranking[2]);
  await press(driver, 'ArrowLeft');
  await shows(ranking[1]);
  await press(driver, 'ArrowLeft');
  await shows(ranking[0]);
  await movePointer(driver);
  shoot('salle-resultats');

  // A score saved in the main window shows at a refresh of the hall's own, nothing pressed (the
  // leader gains, so stays shown). Its 2000 ms period is checked by the page tests' clock.
  await driver.switchToWindow(main);
  const shown = ranking[0];
  const table = tables[1].find((tb) => JSON.parse(tb.equipe_a).includes(shown.participant_id) || JSON.parse(tb.equipe_b).includes(shown.participant_id));
  const onA = JSON.parse(table.equipe_a).includes(shown.participant_id);
  await callOk(driver, 'update_table_score', { id: table.id, scoreA: onA ? 900 : 100, scoreB: onA ? 100 : 900 });
  await driver.switchToWindow(hall);
  await until('the new points in the hall', async () => (await p.exec('return document.body.textContent')).includes(`${shown.total_points + 900} pts`));

  // The screen picker moves the hall to the primary monitor and back; the bars hide at once.
  for (const [item, place] of [['Écran 1', [0, 0, 1920, 1080]], ['Écran 2', [1920, 0, 1280, 1024]]]) {
    await movePointer(driver);
    await p.click(button('Écran de projection'));
    const items = await until('the monitor list', async () => {
      const texts = await p.exec("return Array.from(document.querySelectorAll('[role=\"menuitem\"]')).map((i) => i.textContent)");
      return texts.length ? texts : null;
    });
    assert.deepEqual(items, ['Écran 1Principal1920 × 1080', 'Écran 21280 × 1024']);
    // With the display's pointer where the click is: the hall then moves from under it (or
    // comes under it) without a mouse movement.
    await clickUnderPointer(driver, await p.find(`//*[@role='menuitem'][starts-with(normalize-space(), ${xpathText(item)})]`), dualDisplay);
    await placedOn(driver, place);
    await p.gone(button('Zoomer'), 2000);
    await until('full screen again', () => windowStates('Écran salle', dualDisplay).some((s) => s.includes('_NET_WM_STATE_FULLSCREEN')));
  }

  // Escape on the open picker closes the picker only; the next one closes the hall and the
  // main window's toggle goes back.
  await movePointer(driver);
  await p.click(button('Écran de projection'));
  await p.find("//*[@role='menuitem']");
  await press(driver, 'Escape');
  await p.gone("//*[@role='menuitem']", 2000);
  assert.ok((await callOk(driver, 'plugin:window|get_all_windows')).includes(HALL), 'the hall stays open');
  await press(driver, 'Escape');
  await driver.switchToWindow(main);
  await until('the hall window gone', async () => !(await callOk(driver, 'plugin:window|get_all_windows')).includes(HALL));
  await pageOf(driver).find(button('Écran salle'));
  await pageOf(driver).gone(button('Gestion écran salle'));
  assert.equal((await pages(driver)).has(HALL), false);
});

test('one monitor: the hall covers the main window’s monitor and Escape closes it', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main');
  const { id } = await prepareTournament(driver, { rounds: 1, drawn: 0 });
  const main = await switchTo(driver, 'main');
  await openTournament(driver, id);
  await openHall(driver);
  await switchTo(driver, HALL);
  await placedOn(driver, [0, 0, 1600, 900]);
  await pageOf(driver).find(withText('Bienvenue'));
  await press(driver, 'Escape');
  await driver.switchToWindow(main);
  await until('the hall window gone', async () => !(await callOk(driver, 'plugin:window|get_all_windows')).includes(HALL));
  await pageOf(driver).find(button('Écran salle'));
});

// Each text of the page whose glyphs reach out of its line boxes (by more than rounding):
// the web view repaints a changed text within those boxes, and leaves the rest as it was.
const GLYPHS_OUT_OF_LINES = `const c = document.createElement('canvas').getContext('2d');
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const text = t.textContent.trim();
    const el = t.parentElement;
    if (!text || !el.checkVisibility()) continue;
    const style = getComputedStyle(el);
    c.font = style.font;
    const m = c.measureText(text);
    const r = document.createRange();
    r.selectNodeContents(t);
    for (const line of r.getClientRects()) {
      const height = style.lineHeight === 'normal' ? line.height : parseFloat(style.lineHeight);
      const top = line.top - (height - line.height) / 2;
      const baseline = line.top + m.fontBoundingBoxAscent;
      const above = top - (baseline - m.actualBoundingBoxAscent);
      const below = baseline + m.actualBoundingBoxDescent - (top + height);
      if (above > 0.5 || below > 0.5) out.push(text + ': ' + (above > 0.5 ? above.toFixed(1) + ' px above' : below.toFixed(1) + ' px below'));
    }
  }
  return out;`;

/** Draws the whole page again from nothing (its tree taken out of the layout and put back). */
const repaintWhole = (driver) =>
  driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const root = document.getElementById('root');
    root.style.display = 'none';
    void root.offsetHeight;
    requestAnimationFrame(() => { root.style.display = ''; requestAnimationFrame(() => requestAnimationFrame(() => done(true))); });`, []);

test('one monitor: stepped through the results, the hall draws every glyph whole; its top bar leaves no band when it hides', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main');
  const { id } = await prepareTournament(driver, { nom: 'Équipes de Pâques', teams: 24, rounds: 2 });
  // A prize on some teams: the line comes and goes, and the lines above it move.
  for (const p of await callOk(driver, 'get_participants', { concoursId: id })) {
    if (p.numero % 3 === 0) await callOk(driver, 'update_participant_lot', { participantId: p.id, lot: `Énorme jambon ${p.numero}` });
  }
  const ranking = await callOk(driver, 'get_classement_partie', { concoursId: id, partieNumero: 2 });
  const main = await switchTo(driver, 'main');
  await openTournament(driver, id);
  await openHall(driver);
  await switchTo(driver, HALL);
  const h = pageOf(driver);
  await placedOn(driver, [0, 0, 1600, 900]);
  await h.find(withText('Bienvenue'));
  const area = { x: 0, y: 0, width: 1600, height: 900 };
  const atRest = () => until('the hall at rest', () => h.exec('return document.getAnimations().length === 0;'));

  await driver.switchToWindow(main);
  await send(driver, 'salle:navigate', { view: 'resultats' });
  await driver.switchToWindow((await pages(driver)).get(HALL));
  await h.find(withText('#1'));
  const outOfLines = new Set();
  // The bars shown, their texts too; the pointer then stands still in the hall. The title bar
  // lies over the view, above the view's own header.
  await movePointer(driver);
  await h.find(button('Zoomer'));
  for (const fault of await h.exec(GLYPHS_OUT_OF_LINES)) outOfLines.add(fault);
  await atRest();
  const [barBottom, nameTop] = await h.exec("return [document.querySelector('[data-testid=hall-top-bar]').getBoundingClientRect().bottom, document.querySelector('h1').getBoundingClientRect().top];");
  assert.ok(nameTop >= barBottom, `the name at ${nameTop}, the bar down to ${barBottom}`);

  // The bars once hidden, nothing moves but the entry: each step's picture on screen is
  // the one a whole repaint draws.
  await h.gone(button('Zoomer'), 10000);
  await atRest();
  const stale = [];
  const compare = async (what, name) => {
    const shown = await settledPixels(undefined, area);
    await repaintWhole(driver);
    const whole = await settledPixels(undefined, area);
    const { count, box } = pixelDifference(shown, whole, area.width);
    if (count === 0) return;
    stale.push(`${what}: ${count} pixels from ${box.left},${box.top} to ${box.right},${box.bottom}`);
    screenshotArea(undefined, `salle-results-stale-${name}`, area);
  };
  await compare('the bars hidden', 'bars');
  for (let i = 1; i < ranking.length; i++) {
    await press(driver, 'ArrowRight');
    await h.find(`//p[normalize-space()=${xpathText(`Équipe ${ranking[i].numero}`)}]`);
    for (const fault of await h.exec(GLYPHS_OUT_OF_LINES)) outOfLines.add(fault);
    await compare(`entry ${i + 1}`, `entry-${i + 1}`);
  }
  screenshotArea(undefined, 'salle-results-one-monitor', area);
  assert.deepEqual({ outOfLines: [...outOfLines], stale }, { outOfLines: [], stale: [] });

  // The welcome view, bars hidden: its photograph reaches the top edge, no flat band there.
  await driver.switchToWindow(main);
  await send(driver, 'salle:navigate', { view: 'welcome' });
  await driver.switchToWindow((await pages(driver)).get(HALL));
  await h.find(withText('Bienvenue'));
  await atRest();
  // The title bar's 40 rows against the 40 below them: a band of the page's own pale
  // background stood 40 levels above the photograph there.
  const mean = (pixels) => pixels.reduce((sum, v) => sum + v, 0) / pixels.length;
  const [barRows, nextRows] = [0, 40].map((y) => mean(areaPixels(undefined, { x: 0, y, width: 1600, height: 40 })));
  screenshotArea(undefined, 'salle-welcome-bars-hidden', area);
  assert.ok(Math.abs(barRows - nextRows) < 8, `the top rows at ${barRows.toFixed(1)}, the next ones at ${nextRows.toFixed(1)}`);
  assert.ok(await h.exec("return document.querySelector('img[aria-hidden]').getBoundingClientRect().top === 0;"), 'the photograph from the top edge');
});

// A tournament's page in a 1366 × 768 main window on the two-monitor display, the hall
// open and its remote control shown.
async function remoteAt1366(t, tournament) {
  const app = await launch({ display: dualDisplay });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main');
  const { id } = await prepareTournament(driver, tournament);
  await switchTo(driver, 'main');
  await resizeMain(driver, [1366, 768]);
  const p = pageOf(driver);
  await openTournament(driver, id);
  await openHall(driver);
  await p.click(button('Gestion écran salle'));
  await p.find(withText('Gestion de l’écran de salle'));
  return p;
}

test('two monitors, 1366 × 768: the toast of the opening lies under the remote control opened at once', { skip: !dualDisplay && 'no two-monitor display (run.sh starts one)' }, async (t) => {
  const p = await remoteAt1366(t, { rounds: 2 });
  // Wherever the toast and the dialog meet, the pointer finds the dialog: its buttons stay whole.
  const found = await p.exec(`const toast = document.querySelector('[data-sonner-toast]');
    const dialog = document.querySelector('[role="dialog"]');
    if (!toast || !dialog) return 'no ' + (toast ? 'dialog' : 'toast');
    const r = toast.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return toast.contains(hit) ? 'the toast' : 'under it';`);
  assert.equal(found, 'under it');
});

// Where the remote's controls stand with the results chosen: each control's name, whether
// it lies inside the window and inside every box that clips it (in sight), and whether it
// belongs to the list of pages, the one part that may scroll.
const REMOTE_CONTROLS = `const dialog = document.querySelector('[role="dialog"]');
  const clips = (el) => { const out = []; for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) if (getComputedStyle(a).overflowY !== 'visible') out.push(a); return out; };
  const inside = (r, b) => r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
  const view = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
  const help = [...dialog.querySelectorAll('p')].filter((p) => p.textContent.includes('Utilisez les flèches'));
  return [...dialog.querySelectorAll('button, input'), ...help].map((el) => {
    const r = el.getBoundingClientRect();
    return {
      name: el.getAttribute('aria-label') || el.labels?.[0]?.textContent.trim() || el.textContent.trim(),
      inWindow: inside(r, view),
      inSight: inside(r, view) && clips(el).every((c) => inside(r, c.getBoundingClientRect())),
      inList: !!el.closest('[role="radiogroup"]'),
    };
  });`;

for (const rounds of [4, 12]) {
  test(`two monitors, 1366 × 768, ${rounds} rounds: with the results chosen, every control of the remote stands in the window`, { skip: !dualDisplay && 'no two-monitor display (run.sh starts one)' }, async (t) => {
    const p = await remoteAt1366(t, { teams: 8, rounds });
    const results = `//label[.//span[normalize-space()='Résultats']]`;
    await until('the results option on', async () =>
      p.exec(`return document.evaluate("${results}//input", document, null, 9, null).singleNodeValue?.disabled === false`),
    );
    // Brought in sight first, as the organiser scrolls a long list to it.
    await p.exec(`document.evaluate("${results}", document, null, 9, null).singleNodeValue.scrollIntoView({ block: 'nearest' });`);
    await p.click(results);
    await p.find(button('Résultat suivant'));
    await until('the dialog at rest', () =>
      p.exec(`const d = document.querySelector('[role="dialog"]'); return !!d && document.getAnimations().every((a) => !d.contains(a.effect?.target ?? null));`),
    );
    screenshotArea(dualDisplay, `salle-remote-results-${rounds}-rounds-1366x768`, { x: 0, y: 0, width: 1366, height: 768 });

    const controls = await p.exec(REMOTE_CONTROLS);
    const names = controls.map((c) => c.name);
    for (const name of ['Dézoomer', 'Zoomer', 'Résultat précédent', 'Position', 'Résultat suivant', 'Fermer']) assert.ok(names.includes(name), `${name} in ${names}`);
    assert.ok(names.some((n) => n.includes('Utilisez les flèches')), 'the help line');
    // Every control but the pages' options is in sight as the dialog stands, and of those
    // options the page shown.
    assert.deepEqual(controls.filter((c) => !c.inList && !c.inWindow).map((c) => c.name), []);
    assert.deepEqual(controls.filter((c) => !c.inSight && (!c.inList || c.name.startsWith('Résultats'))).map((c) => c.name), []);
    // A list that does not show all its options says so, and each of them comes in sight
    // with the rest of the dialog still there.
    const hidden = controls.filter((c) => c.inList && !c.inSight);
    const cues = await p.exec(`return [...document.querySelectorAll('[role="dialog"] [data-scroll-cue]')].map((c) => c.dataset.scrollCue);`);
    assert.equal(cues.length > 0, hidden.length > 0, `cues ${cues} for ${hidden.map((c) => c.name)}`);
    const options = controls.filter((c) => c.inList).length;
    assert.equal(options, rounds + 2, 'Accueil, the rounds and Résultats');
    for (let i = 0; i < options; i++) {
      await p.exec(`document.querySelectorAll('[role="radiogroup"] input')[arguments[0]].closest('label').scrollIntoView({ block: 'nearest' });
        return new Promise((done) => requestAnimationFrame(() => done(true)));`, [i]);
      const now = await p.exec(REMOTE_CONTROLS);
      const option = now.filter((c) => c.inList)[i];
      assert.ok(option.inSight, `${option.name} scrolled to`);
      assert.deepEqual(now.filter((c) => !c.inList && !c.inSight).map((c) => c.name), [], `with ${option.name} in sight`);
    }
  });
}

test('two monitors: the remote control steers the hall', { skip: !dualDisplay && 'no two-monitor display (run.sh starts one)' }, async (t) => {
  const app = await launch({ display: dualDisplay });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main');
  const { id, parties } = await prepareTournament(driver, { rounds: 3, drawn: 2, finished: 1 });
  const main = await switchTo(driver, 'main');
  await openTournament(driver, id);
  await openHall(driver);
  const hall = await switchTo(driver, HALL);
  await placedOn(driver, [1920, 0, 1280, 1024]);
  await driver.switchToWindow(main);
  const p = pageOf(driver);

  /** Looks in the hall, then comes back to the main window. */
  const inHall = async (check) => {
    await driver.switchToWindow(hall);
    try {
      return await check(pageOf(driver));
    } finally {
      await driver.switchToWindow(main);
    }
  };
  const option = (label) => `//label[.//span[normalize-space()=${xpathText(label)}]]`;
  const marked = (label) => p.find(`${option(label)}//span[normalize-space()='Affiché']`);
  // The dialog's own button, not the title bar's close button of the same name.
  const closeRemote = async () => {
    await p.click("//*[@role='dialog']//button[normalize-space()='Fermer']");
    await p.gone(withText('Gestion de l’écran de salle'));
  };
  const openRemote = async () => {
    await p.click(button('Gestion écran salle'));
    await p.find(withText('Gestion de l’écran de salle'));
    await p.find(option('Accueil'));
    // The dialog grows into place: a click aimed while it moves can land beside its target.
    await until('the dialog in place', () =>
      p.exec(`const d = document.querySelector('[role="dialog"]');
        return !!d && document.getAnimations().every((a) => !d.contains(a.effect?.target ?? null));`),
    );
  };

  await openRemote();
  await marked('Accueil');
  const rows = await p.exec(
    "return Array.from(document.querySelectorAll('[role=\"radiogroup\"] label')).map((l) => l.textContent + (l.querySelector('input').disabled ? ' (off)' : ''))",
  );
  assert.deepEqual(rows, [
    'AccueilCliquer pour afficherAffiché',
    'Partie 1Cliquer pour afficher',
    'Partie 2Cliquer pour afficher',
    'Partie 3Non disponible pour le moment (off)',
    'RésultatsNon disponible pour le moment (off)',
  ]);

  // Every available page, the badge following what the hall reports.
  for (const [label, shows] of [['Partie 1', withText('Partie 1', 'span')], ['Partie 2', withText('Partie 2', 'span')], ['Accueil', withText('Bienvenue')]]) {
    await p.click(option(label));
    await inHall((h) => h.find(shows));
    await marked(label);
  }
  // A round not drawn cannot be chosen.
  await p.click(option('Partie 3'));
  await marked('Accueil');

  // Zoom from the remote.
  await p.click(button('Zoomer'));
  await inHall(async () => until('zoomed in', async () => (await hallScale(driver)) === '1.2'));
  await p.click(button('Dézoomer'));
  await p.click(button('Dézoomer'));
  await inHall(async () => until('zoomed out', async () => (await hallScale(driver)) === '0.9'));

  // Every round finished: the dialog reads the rounds again at its next opening.
  await closeRemote();
  for (const partie of parties.slice(1)) {
    if (partie.etat === 'pending') await callOk(driver, 'effectuer_tirage', { partieId: partie.id });
    for (const tb of await callOk(driver, 'get_tables', { partieId: partie.id })) {
      await callOk(driver, 'update_table_score', { id: tb.id, scoreA: 400 + 30 * tb.numero, scoreB: 600 - 30 * tb.numero });
    }
    await callOk(driver, 'set_etat_partie', { partieId: partie.id, nouvelEtat: 'finished' });
  }
  const ranking = await callOk(driver, 'get_classement_partie', { concoursId: id, partieNumero: 3 });
  const shownIs = (i) =>
    inHall((h) => h.find(`//p[normalize-space()=${xpathText(`Équipe ${ranking[i].numero}`)}]/preceding-sibling::p[normalize-space()=${xpathText(`#${ranking[i].rang}`)}]`));
  await openRemote();
  // The dialog reads the rounds again when it opens: the option is on once they are in.
  await until('the results option on', async () =>
    p.exec(`return document.evaluate("${option('Résultats')}//input", document, null, 9, null).singleNodeValue?.disabled === false`),
  );
  await p.click(option('Résultats'));
  await marked('Résultats');
  await shownIs(0);
  const field = "//input[@type='number']";
  const fieldIs = (v) => until(`the position field at ${v}`, async () => (await p.exec(`return document.evaluate("${field}", document, null, 9, null).singleNodeValue?.value`)) === v);
  await fieldIs('1');
  await p.find(withText(`/ ${ranking.length}`, 'span'));
  await p.find("//p[substring-after(normalize-space(), '?')='Utilisez les flèches < et > du clavier pour naviguer.']");

  screenshotArea(dualDisplay, 'salle-remote', { x: 0, y: 0, width: 1920, height: 1080 });

  // Arrow keys of the main window, while the dialog is open.
  await press(driver, 'ArrowRight');
  await press(driver, 'ArrowRight');
  await shownIs(2);
  await fieldIs('3');
  await press(driver, 'ArrowLeft');
  await shownIs(1);
  await fieldIs('2');
  await p.click(button('Résultat suivant'));
  await shownIs(2);
  await p.click(button('Résultat précédent'));
  await shownIs(1);

  // The position field: a number beyond the total is refused; Enter sends the one typed.
  await p.type(field, '5');
  await press(driver, 'Enter');
  await shownIs(4);
  await fieldIs('5');
  await p.type(field, '20');
  await fieldIs('2');
  await press(driver, 'Enter');
  await shownIs(1);

  // The dialog closed, the arrows of the main window send nothing.
  await closeRemote();
  await press(driver, 'ArrowRight');
  await press(driver, 'ArrowRight');
  await sleep(500);
  await shownIs(1);
});

// Presses on the header's toggle while the hall window is being made, at the moments an
// organiser may press again: as soon as the window exists, while its page loads, and once
// it is on screen. After every press the header reads at once what the window list comes to.
for (const [monitors, display] of [['one monitor', null], ['two monitors', dualDisplay]]) {
  test(`${monitors}: quick presses on the hall toggle leave the header agreeing with the window list`, { skip: monitors === 'two monitors' && !dualDisplay && 'no two-monitor display (run.sh starts one)' }, async (t) => {
    const app = await launch(display ? { display } : {});
    t.after(() => app.stop());
    const { driver } = app;
    await switchTo(driver, 'main');
    const { id } = await prepareTournament(driver, { rounds: 1, drawn: 0 });
    await switchTo(driver, 'main');
    await openTournament(driver, id);
    const p = pageOf(driver);
    const toggle = "//button[normalize-space()='Écran salle' or normalize-space()='Fermer l’écran salle']";
    const header = () => p.exec(`return document.evaluate("${toggle}", document, null, 9, null).singleNodeValue?.textContent ?? null`);
    const hallListed = async () => (await callOk(driver, 'plugin:window|get_all_windows')).includes(HALL);
    const says = (open) => (open ? 'Fermer l’écran salle' : 'Écran salle');
    /** Presses the toggle: the header answers at once, the window list follows it. */
    const pressFor = async (open) => {
      assert.equal(await header(), says(!open), 'the header before the press');
      await p.click(toggle);
      assert.equal(await header(), says(open), 'the header just after the press');
      await until(open ? 'the hall window listed' : 'the hall window gone', async () => (await hallListed()) === open);
      assert.equal(await header(), says(open), 'the header once the window list agrees');
    };
    /** The hall on screen with its content, then back to the main window. */
    const hallDrawn = async () => {
      await switchTo(driver, HALL);
      await pageOf(driver).find(withText('Bienvenue'));
      await switchTo(driver, 'main');
    };

    for (const [moment, wait] of [
      ['as soon as the window exists', async () => {}],
      ['while its page loads', () => sleep(1200)],
      ['once it is on screen', hallDrawn],
    ]) {
      await t.test(`a second press ${moment}`, async () => {
        await pressFor(true);
        await wait();
        await pressFor(false);
        // Whatever the first opening still had to do once its window was gone, the header stays.
        await pressFor(true);
        await hallDrawn();
        assert.equal(await header(), says(true));
        await pressFor(false);
      });
    }
    assert.equal(await header(), says(false));
    assert.deepEqual(await visibleWindows('Écran salle', display), []);
  });
}
