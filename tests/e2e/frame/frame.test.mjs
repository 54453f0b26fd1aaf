// End-to-end checks of the main window's frame on the real program: side bar and
// breadcrumbs, theme choice, maximise button. Screenshots of every theme go to
// tests/e2e/artifacts/ for a person to look at.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, startProgram, until } from './driver.mjs';

const entry = (label) => `//aside[@aria-label='Menu principal']//button[normalize-space(.)='${label}']`;
const HEADING = '//header//h1';
const TRAIL = "//nav[@aria-label='Fil d’Ariane']";

describe('main window frame', () => {
  let display;
  let app;

  before(async () => {
    display = await startDisplay({ width: 1600, height: 1000 });
    app = await startProgram(display);
    await app.useWindow('main', 20000);
    await app.waitFor(HEADING, 15000);
  });

  after(async () => {
    await app?.stop();
    display?.stop();
  });

  const heading = () => app.exec('const h = document.querySelector("header h1"); return h ? h.textContent : null;');
  const trail = () =>
    app.exec(
      'return Array.from(document.querySelectorAll(\'nav[aria-label="Fil d’Ariane"] li:not([aria-hidden])\')).map((li) => li.textContent);',
    );
  const waitHeading = (text) => until(`heading ${text}`, async () => (await heading()) === text);

  it('opens on the dashboard with its greeting in place of a trail', async () => {
    await waitHeading('Accueil');
    await app.waitFor("//header//p[normalize-space(.)='Bienvenue 👋']");
    assert.deepEqual(await app.findAll(TRAIL), []);
  });

  it('the side bar switches pages and the trail follows', async () => {
    await app.click(await app.find(entry('Concours')));
    await waitHeading('Concours');
    assert.deepEqual(await trail(), ['Accueil', 'Concours']);
    assert.equal(await app.exec('return document.querySelector(\'nav [aria-current="page"]\').textContent;'), 'Concours');

    await app.click(await app.find(entry('Paramètres')));
    await waitHeading('Paramètres');
    assert.deepEqual(await trail(), ['Accueil', 'Paramètres']);

    // The first crumb leads home.
    await app.click(await app.find(`${TRAIL}//a`));
    await waitHeading('Accueil');

    await app.click(await app.find(entry('Paramètres')));
    await waitHeading('Paramètres');
    await app.click(await app.find("//header//button[@aria-label='Retour']"));
    await waitHeading('Accueil');
  });

  it('choosing "Bleu" sets the document, the local storage and the stored setting', async () => {
    await app.click(await app.find(entry('Paramètres')));
    const select = await app.waitFor("//select[@id='theme-select']");
    const choose = async (label) => {
      await app.click(await app.find(`//select[@id='theme-select']/option[normalize-space(.)='${label}']`));
    };
    await choose('Bleu');
    await until('data-theme blue', async () => (await app.exec('return document.documentElement.getAttribute("data-theme");')) === 'blue');
    assert.equal(await app.exec('return localStorage.getItem("theme");'), 'blue');
    await until('stored setting', async () => {
      const r = await app.invoke('get_setting_command', { code: 'theme', default: 'default' });
      return r.ok && r.v === 'blue';
    });
    assert.ok(select);

    // One screenshot per palette, to be looked at.
    for (const [label, id] of [['Par défaut', null], ['Bleu', 'blue'], ['Rouge', 'red'], ['Violet', 'purple'], ['Or', 'gold']]) {
      await choose(label);
      await until(`palette ${label}`, async () => (await app.exec('return document.documentElement.getAttribute("data-theme");')) === id);
      await app.screenshot(`frame-settings-${id ?? 'default'}`);
    }
    const stored = await app.invoke('get_setting_command', { code: 'theme', default: 'default' });
    assert.deepEqual(stored, { ok: true, v: 'gold' });
  });

  it('the maximise button follows the window', async () => {
    // The splash page shows the main window maximised.
    await app.waitFor("//button[@aria-label='Restaurer']");
    await app.click(await app.find("//button[@aria-label='Restaurer']"));
    await app.waitFor("//button[@aria-label='Agrandir']");
    assert.equal(await app.exec('return window.innerWidth < screen.width;'), true);
    await app.click(await app.find("//button[@aria-label='Agrandir']"));
    await app.waitFor("//button[@aria-label='Restaurer']");
    await app.click(await app.find(entry('Accueil')));
    await waitHeading('Accueil');
    await app.screenshot('frame-dashboard-gold');
  });
});

describe('closing the main window', () => {
  let display;
  let app;

  before(async () => {
    display = await startDisplay({ width: 1600, height: 1000 });
    app = await startProgram(display);
    await app.useWindow('main', 20000);
    await app.waitFor(HEADING, 15000);
  });

  after(async () => {
    await app?.stop();
    display?.stop();
  });

  it('takes the hall display with it, so no window is left', async () => {
    // A hall display window, made through the bridge the way the hall buttons make it.
    const made = await app.execAsync(
      'const done = arguments[arguments.length - 1]; const I = window.__DV_IPC__;' +
        'I.invoke("plugin:webview|create_webview_window", { options: { label: "ecran-salle", url: "/?concoursId=1", title: "Écran salle", decorations: false, visible: true } })' +
        '.then(() => done("ok"), (e) => done(String(e)));',
    );
    assert.equal(made, 'ok');
    await until('two windows', async () => (await app.handles()).length === 2);

    await app.click(await app.find("//button[@aria-label='Fermer']"));
    // No window is left, so the program has ended.
    await until('every window closed', async () => (await app.handles().catch(() => [])).length === 0, 15000);
  });
});
