// The main window's side bar on the real program: collapsing and expanding it, and the
// drawer that replaces it in a narrow window. Checks read what is drawn: sizes, what
// covers what, and the page heading.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { call, launch, switchTo, until } from '../lib/harness.mjs';
import { pageOf } from '../lib/page.mjs';

const REM = 16;
const entry = (label) => `//aside[@aria-label='Menu principal']//button[normalize-space(.)='${label}']`;
const LABELS = ['Accueil', 'Concours', 'Paramètres'];

// What the user sees of every side bar on the page: the visible ones only.
const SIDEBARS = `
  const rect = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height }; };
  const shown = (e) => e.checkVisibility() && e.getBoundingClientRect().width > 1;
  return Array.from(document.querySelectorAll('aside[aria-label="Menu principal"]')).filter(shown).map((aside) => {
    const logo = aside.querySelector(':scope > svg');
    const footer = aside.querySelector('footer');
    return {
      rect: rect(aside),
      logo: logo && shown(logo) ? rect(logo) : null,
      footer: footer && shown(footer) ? footer.textContent : null,
      entries: Array.from(aside.querySelectorAll('nav button')).map((b) => {
        const icon = rect(b.querySelector('svg'));
        const box = rect(b);
        return {
          name: b.textContent.trim(),
          text: Array.from(b.querySelectorAll('span')).filter(shown).map((s) => s.textContent).join(''),
          iconOffset: Math.abs(icon.left + icon.width / 2 - (box.left + box.width / 2)),
          current: b.getAttribute('aria-current'),
        };
      }),
    };
  });`;

function sidebarPage(driver) {
  const p = pageOf(driver);
  Object.assign(p, {
    sidebars: () => p.exec(SIDEBARS),
    /** Waits until exactly one side bar shows and `test` holds for it; gives it. */
    sidebar: (what, test = () => true, timeoutMs = 10000) =>
      until(what, async () => {
        const all = await p.sidebars();
        return all.length === 1 && test(all[0]) ? all[0] : null;
      }, timeoutMs),
    /** Whether a title bar button with this name is drawn. */
    barButton: (label) =>
      p.exec('const b = document.querySelector(`button[aria-label="${arguments[0]}"]`); return !!b && b.checkVisibility();', [label]),
    viewport: () => p.exec('return [innerWidth, innerHeight];'),
  });
  return p;
}

const close = (a, b, slack = 1) => Math.abs(a - b) <= slack;

describe('collapsing the side bar', () => {
  let app;
  let page;

  before(async () => {
    app = await launch();
    await switchTo(app.driver, 'main', 30000);
    page = sidebarPage(app.driver);
    await page.waitHeading('Accueil');
  });
  after(() => app?.stop());

  it('narrows the bar to its icons over 300 ms, keeps the page, and the icons still navigate', async () => {
    await page.click(entry('Concours'));
    await page.waitHeading('Concours');
    const open = await page.sidebar('the expanded side bar', (s) => close(s.rect.width, 16 * REM));
    assert.deepEqual(open.entries.map((e) => e.text), LABELS);
    assert.ok(open.logo.width > open.logo.height && close(open.logo.width, 8 * REM), 'the wordmark, 8rem wide');
    assert.match(open.footer, /^ v \d+\.\d+\.\d+/);
    assert.equal(await page.barButton('Menu'), false);

    // The width is declared to change over 300 ms; the transition's own end tells that it
    // ran its whole course (however few frames a busy machine draws meanwhile).
    assert.deepEqual(
      await page.exec(`const s = getComputedStyle(document.querySelector('aside[aria-label="Menu principal"]'));
        return [s.transitionProperty, s.transitionDuration, s.transitionDelay];`),
      ['width', '0.3s', '0s'],
    );
    await page.exec(`
      const aside = document.querySelector('aside[aria-label="Menu principal"]');
      window.__widthTransition = null;
      aside.addEventListener('transitionend', (e) => {
        if (e.target === aside && e.propertyName === 'width') window.__widthTransition ??= e.elapsedTime;
      });`);
    await page.click("//button[@aria-label='Replier le menu']");
    const folded = await page.sidebar('the collapsed side bar', (s) => close(s.rect.width, 4 * REM));
    const elapsed = await until('the end of the width transition', () => page.exec('return window.__widthTransition;'));
    assert.ok(Math.abs(elapsed - 0.3) < 0.001, `the width changed over ${elapsed} s`);

    assert.equal(await page.heading(), 'Concours', 'collapsing keeps the page');
    assert.deepEqual(folded.entries.map((e) => e.text), ['', '', ''], 'no label is drawn');
    assert.deepEqual(folded.entries.map((e) => e.name), LABELS, 'each icon keeps its name');
    for (const e of folded.entries) assert.ok(e.iconOffset <= 1, `the icon of ${e.name} is centred`);
    assert.equal(folded.footer, null);
    assert.ok(folded.logo.height > folded.logo.width && close(folded.logo.width, 3 * REM), 'the mark, 3rem wide');
    assert.deepEqual(folded.entries.map((e) => e.current), [null, 'page', null]);
    assert.equal(await page.barButton('Déplier le menu'), true);
    assert.equal(await page.barButton('Replier le menu'), false);

    // Pointing at an icon shows its label.
    const [settings] = await app.driver.findElements('xpath', entry('Paramètres'));
    await app.driver.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: settings, x: 0, y: 0 }],
      },
    ]);
    await until('the tooltip', async () =>
      (await page.exec('return Array.from(document.querySelectorAll(\'[role="tooltip"]\')).filter((t) => t.checkVisibility()).map((t) => t.textContent);')).includes('Paramètres'),
    );
    await app.driver.releaseActions();

    await page.click(entry('Paramètres'));
    await page.waitHeading('Paramètres');
    await page.click(entry('Accueil'));
    await page.waitHeading('Accueil');
    const still = await page.sidebar('the collapsed side bar after navigating', (s) => s.entries[0].current === 'page');
    assert.ok(close(still.rect.width, 4 * REM), 'navigating keeps the bar collapsed');
  });

  it('expands again with its labels, logo and footer, on the same page', async () => {
    await page.click("//button[@aria-label='Déplier le menu']");
    const open = await page.sidebar('the expanded side bar', (s) => close(s.rect.width, 16 * REM));
    assert.deepEqual(open.entries.map((e) => e.text), LABELS);
    assert.ok(open.logo.width > open.logo.height && close(open.logo.width, 8 * REM));
    assert.match(open.footer, /^ v \d/);
    assert.equal(await page.heading(), 'Accueil');
    assert.equal(await page.barButton('Replier le menu'), true);

    await page.click(entry('Concours'));
    await page.waitHeading('Concours');
  });
});

describe('the drawer in a narrow window', () => {
  // The main window keeps at least 1000 pixels of width, more than 48rem of text at its
  // usual size; a second window of the program with no size floor shows the same frame
  // at any width. Its own page state starts on the dashboard.
  let app;
  let page;
  const resize = async (width) => {
    await switchTo(app.driver, 'main');
    assert.deepEqual(await call(app.driver, 'plugin:window|set_size', { label: 'etroit', value: { width, height: 600 } }), { ok: null });
    await switchTo(app.driver, 'etroit');
    await until(`a page ${width} wide`, async () => (await page.viewport())[0] === width);
  };

  before(async () => {
    app = await launch();
    await switchTo(app.driver, 'main', 30000);
    page = sidebarPage(app.driver);
    await page.waitHeading('Accueil');
  });
  after(() => app?.stop());

  it('the main window, restored and asked for 700 pixels, stays 1000 wide with its side bar', async () => {
    assert.deepEqual(await call(app.driver, 'plugin:window|unmaximize', { label: 'main' }), { ok: null });
    assert.deepEqual(await call(app.driver, 'plugin:window|set_size', { label: 'main', value: { width: 700, height: 600 } }), { ok: null });
    await until('the main window at its smallest', async () => {
      const [w, h] = await page.viewport();
      return w === 1000 && h === 600;
    });
    await page.sidebar('the side bar', (s) => close(s.rect.width, 16 * REM));
    assert.equal(await page.barButton('Menu'), false);
  });

  it('below 48rem the menu button replaces the side bar; from 48rem the side bar is back', async () => {
    const made = await call(app.driver, 'plugin:webview|create_webview_window', {
      options: { label: 'etroit', url: '/', title: 'Étroit', decorations: false, visible: true, width: 700, height: 600 },
    });
    assert.deepEqual(made, { ok: null });
    await switchTo(app.driver, 'etroit');
    await page.waitHeading('Accueil');
    await until('a narrow page', async () => (await page.viewport())[0] === 700);
    await until('no side bar', async () => (await page.sidebars()).length === 0);
    await until('the menu button', () => page.barButton('Menu'));
    assert.equal(await page.barButton('Replier le menu'), false);

    for (const [width, wide] of [[48 * REM, true], [48 * REM - 1, false], [48 * REM, true]]) {
      await resize(width);
      await until(`the frame at ${width}`, async () => (await page.sidebars()).length === (wide ? 1 : 0));
      assert.equal(await page.barButton('Menu'), !wide, `menu button at ${width}`);
      assert.equal(await page.barButton('Replier le menu'), wide, `collapse button at ${width}`);
    }
    // Collapsed while wide, the bar must still come whole in the drawer.
    await page.click("//button[@aria-label='Replier le menu']");
    await page.sidebar('the collapsed side bar', (s) => close(s.rect.width, 4 * REM));
    await resize(700);
    await until('no side bar', async () => (await page.sidebars()).length === 0);
  });

  it('the menu button opens the drawer over the page; a choice navigates and closes it', async () => {
    await page.click("//button[@aria-label='Menu']");
    const drawer = await page.sidebar('the drawer');
    const [w, h] = await page.viewport();
    assert.ok(close(drawer.rect.width, 16 * REM), `the drawer is never collapsed: ${drawer.rect.width}`);
    assert.ok(close(drawer.rect.right, w) && close(drawer.rect.top, 0) && close(drawer.rect.bottom, h), 'at the right edge, full height');
    assert.deepEqual(drawer.entries.map((e) => e.text), LABELS);
    assert.equal(drawer.entries[0].current, 'page');

    // The rest of the window, title bar and page alike, lies under a dimmed backdrop.
    const cover = await page.exec(`
      const at = (x, y) => document.elementFromPoint(x, y);
      const backdrop = document.querySelector('[data-testid="drawer-backdrop"]');
      return {
        page: at(innerWidth / 4, innerHeight / 2) === backdrop,
        titleBar: at(innerWidth / 4, 10) === backdrop,
        drawer: !!at(innerWidth - 16, innerHeight / 2)?.closest('aside'),
        colour: getComputedStyle(backdrop).backgroundColor,
      };`);
    assert.deepEqual({ ...cover, colour: undefined }, { page: true, titleBar: true, drawer: true, colour: undefined });
    assert.match(cover.colour, /^(rgba\(0, 0, 0, 0\.5\)|oklab\(0 0 0 \/ 0\.5\)|color\(srgb 0 0 0 \/ 0\.5\))$/);
    await page.screenshot('frame-drawer');

    await page.click(entry('Paramètres'));
    await page.waitHeading('Paramètres');
    await until('the drawer to close', async () => (await page.sidebars()).length === 0);
    assert.deepEqual(await page.findAll("//*[@data-testid='drawer-backdrop']"), []);
  });

  it('a click on the backdrop closes the drawer and keeps the page', async () => {
    await page.click("//button[@aria-label='Menu']");
    const drawer = await page.sidebar('the drawer');
    assert.equal(drawer.entries[2].current, 'page');
    await page.click("//*[@data-testid='drawer-backdrop']");
    await until('the drawer to close', async () => (await page.sidebars()).length === 0);
    assert.equal(await page.heading(), 'Paramètres');

    // Wide again, the side bar is back as it was left: collapsed.
    await resize(1000);
    const bar = await page.sidebar('the side bar again', (s) => close(s.rect.width, 4 * REM));
    assert.equal(bar.entries[2].current, 'page');
    assert.equal(await page.barButton('Menu'), false);
  });
});
