// The main window's frame on the real program: side bar and breadcrumbs, the theme
// choice, the maximise button, and closing. Screenshots of the settings page in every
// palette go to tests/e2e/artifacts/ for a person to look at.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { call, launch, switchTo, until } from '../lib/harness.mjs';
import { pageOf } from '../lib/page.mjs';

const entry = (label) => `//aside[@aria-label='Menu principal']//button[normalize-space(.)='${label}']`;
const TRAIL = "//nav[@aria-label='Fil d’Ariane']";

/** The shared page helpers, and the document's palette. */
function framePage(driver) {
  const p = pageOf(driver);
  p.theme = () => p.exec('return document.documentElement.getAttribute("data-theme");');
  return p;
}

describe('main window frame', () => {
  let app;
  let page;

  before(async () => {
    app = await launch();
    await switchTo(app.driver, 'main', 30000);
    page = framePage(app.driver);
    await page.find('//header//h1', 15000);
  });
  after(() => app?.stop());

  it('opens on the dashboard with its greeting in place of a trail', async () => {
    await page.waitHeading('Accueil');
    await page.find("//header//p[normalize-space(.)='Bienvenue 👋']");
    assert.deepEqual(await page.findAll(TRAIL), []);
    assert.deepEqual(await page.findAll("//header//button[@aria-label='Retour']"), []);
  });

  it('the side bar switches pages, the trail and the back arrow follow', async () => {
    await page.click(entry('Concours'));
    await page.waitHeading('Concours');
    assert.deepEqual(await page.trail(), ['Accueil', 'Concours']);
    assert.equal(await page.exec('return document.querySelector(\'nav [aria-current="page"]\').textContent;'), 'Concours');
    assert.equal(await page.exec(`return document.evaluate("${entry('Concours')}", document).iterateNext().getAttribute('aria-current');`), 'page');

    await page.click(entry('Paramètres'));
    await page.waitHeading('Paramètres');
    assert.deepEqual(await page.trail(), ['Accueil', 'Paramètres']);

    await page.click(`${TRAIL}//a`); // the first crumb leads home
    await page.waitHeading('Accueil');

    await page.click(entry('Paramètres'));
    await page.waitHeading('Paramètres');
    await page.click("//header//button[@aria-label='Retour']");
    await page.waitHeading('Accueil');
  });

  it('choosing "Bleu" sets the document, the local storage and the stored setting', async () => {
    await page.click(entry('Paramètres'));
    await page.find("//select[@id='theme-select']");
    const choose = (label) => page.click(`//select[@id='theme-select']/option[normalize-space(.)='${label}']`);

    await choose('Bleu');
    await until('data-theme blue', async () => (await page.theme()) === 'blue');
    assert.equal(await page.exec('return localStorage.getItem("theme");'), 'blue');
    await until('the stored setting', async () => {
      const r = await call(app.driver, 'get_setting_command', { code: 'theme', default: 'default' });
      return r.ok === 'blue';
    });

    for (const [label, id] of [['Par défaut', null], ['Bleu', 'blue'], ['Rouge', 'red'], ['Violet', 'purple'], ['Or', 'gold']]) {
      await choose(label);
      await until(`palette ${label}`, async () => (await page.theme()) === id);
      await page.screenshot(`frame-settings-${id ?? 'default'}`);
    }
    await until('the last choice stored', async () => {
      const r = await call(app.driver, 'get_setting_command', { code: 'theme', default: 'default' });
      return r.ok === 'gold';
    });
  });

  it('the maximise button follows the window', async () => {
    // The splash page shows the main window maximised.
    await page.click("//button[@aria-label='Restaurer']");
    await page.find("//button[@aria-label='Agrandir']");
    assert.deepEqual(await call(app.driver, 'plugin:window|is_maximized', { label: 'main' }), { ok: false });
    await page.click("//button[@aria-label='Agrandir']");
    await page.find("//button[@aria-label='Restaurer']");

    // A change made outside the title bar shows too.
    await call(app.driver, 'plugin:window|unmaximize', { label: 'main' });
    await page.find("//button[@aria-label='Agrandir']");
    await call(app.driver, 'plugin:window|maximize', { label: 'main' });
    await page.find("//button[@aria-label='Restaurer']");

    await page.click(entry('Accueil'));
    await page.waitHeading('Accueil');
    await page.screenshot('frame-dashboard-gold');
  });

  it('the close button takes the hall display with it and the program ends with 0', async () => {
    // A hall display window, made through the bridge as the hall buttons make it.
    const made = await call(app.driver, 'plugin:webview|create_webview_window', {
      options: { label: 'ecran-salle', url: '/?concoursId=1', title: 'Écran salle', decorations: false, visible: true },
    });
    assert.deepEqual(made, { ok: null });
    await until('the hall window', async () => (await call(app.driver, 'plugin:window|get_all_windows')).ok?.length === 2);
    await page.click("//button[@aria-label='Fermer']");
    assert.equal(await app.waitForExit(15000), 0);
  });
});

describe('the chosen palette at the next start', () => {
  it('every window of the next run paints it, from local storage and from the stored setting', async (t) => {
    const first = await launch();
    let second = null;
    // The second run uses the first one's data folder, which stopping the first removes.
    t.after(async () => {
      await second?.stop();
      await first.stop();
    });
    await switchTo(first.driver, 'main', 30000);
    const page = framePage(first.driver);
    await page.click(entry('Paramètres'));
    await page.click("//select[@id='theme-select']/option[normalize-space(.)='Rouge']");
    await until('the stored setting', async () => (await call(first.driver, 'get_setting_command', { code: 'theme', default: 'default' })).ok === 'red');
    await page.click("//button[@aria-label='Fermer']");
    assert.equal(await first.waitForExit(15000), 0);

    second = await launch({ dataDir: first.dataDir });
    await switchTo(second.driver, 'splash');
    const splash = framePage(second.driver);
    assert.equal(await splash.exec('return localStorage.getItem("theme");'), 'red');
    await until('the splash in red', async () => (await splash.theme()) === 'red');
    await switchTo(second.driver, 'main', 30000);
    await until('the main window in red', async () => (await framePage(second.driver).theme()) === 'red');
  });
});
