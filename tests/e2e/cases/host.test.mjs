// The desktop host's own services as the pages use them: window geometry,
// monitors, resize notices, queued dialog answers and downloads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { launch, switchTo, call, until, freshDataFolder, fileAppears, visibleWindows } from '../lib/harness.mjs';
import { pageOf } from '../lib/page.mjs';

test('monitors, window placement, full screen and resize notices', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');

  const monitors = await call(driver, 'plugin:window|available_monitors');
  assert.equal(monitors.ok.length, 1);
  assert.deepEqual(monitors.ok[0].position, { x: 0, y: 0 });
  assert.deepEqual(monitors.ok[0].size, { width: 1600, height: 900 });
  const primary = await call(driver, 'plugin:window|primary_monitor');
  assert.ok(primary.ok === null || primary.ok.size.width === 1600, JSON.stringify(primary));

  assert.deepEqual(
    await call(driver, 'plugin:webview|create_webview_window', {
      options: { label: 'ecran-salle', url: '/?concoursId=1', title: 'Écran salle', decorations: false,
        resizable: false, maximizable: false, minimizable: false, visible: false },
    }),
    { ok: null },
  );
  // A second window with the same label is refused.
  const again = await call(driver, 'plugin:webview|create_webview_window', { options: { label: 'ecran-salle' } });
  assert.equal(again.err, 'Une fenêtre « ecran-salle » existe déjà');

  await switchTo(driver, 'ecran-salle');
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__sizes = [];
     window.__DV_IPC__.addSink((e, p, target) => { if (e === 'window:resized' && target === 'ecran-salle') window.__sizes.push(p); });
     window.__DV_IPC__.invoke('plugin:event|listen', { event: 'window:resized', target: 'ecran-salle' }).then(done, done);`,
    [],
  );
  // The hall window steers itself from here on: the splash closes on its own after 3 s.
  for (const [op, args] of [
    ['set_position', { value: { x: 100, y: 50 } }],
    ['set_size', { value: { width: 640, height: 480 } }],
    ['show', {}],
  ]) {
    assert.deepEqual(await call(driver, `plugin:window|${op}`, { label: 'ecran-salle', ...args }), { ok: null }, op);
  }
  const inner = () => driver.executeScript('return [window.innerWidth, window.innerHeight, window.screenX, window.screenY]', []);
  await until('the 640 × 480 window at 100, 50', async () => {
    const [w, h, x, y] = await inner();
    return w === 640 && h === 480 && x === 100 && y === 50;
  });
  await until('a resize notice', async () =>
    (await driver.executeScript('return window.__sizes', [])).some((s) => s.width === 640 && s.height === 480));

  assert.deepEqual(await call(driver, 'plugin:window|set_fullscreen', { label: 'ecran-salle', value: true }), { ok: null });
  await until('full screen', async () => {
    const [w, h] = await inner();
    return w === 1600 && h === 900;
  });
  await switchTo(driver, 'main', 30000);
  assert.deepEqual(await call(driver, 'plugin:window|destroy', { label: 'ecran-salle' }), { ok: null });
  assert.equal((await call(driver, 'plugin:window|get_all_windows')).ok.includes('ecran-salle'), false);
  assert.deepEqual(await call(driver, 'plugin:window|show', { label: 'ecran-salle' }), { err: 'Fenêtre « ecran-salle » introuvable' });
});

test('dialogs take the queued answers under --automation', async (t) => {
  const dataDir = freshDataFolder();
  const answers = join(dataDir, 'answers');
  writeFileSync(answers, '/tmp/tournoi.json\ncancel\n/tmp/export.csv\ncancel\nok\n');
  const app = await launch({ dataDir, env: { DV_DIALOG_ANSWERS: answers } });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  const filters = [{ name: 'Archive', extensions: ['json'] }];
  assert.deepEqual(await call(driver, 'plugin:dialog|open', { options: { filters } }), { ok: '/tmp/tournoi.json' });
  assert.deepEqual(await call(driver, 'plugin:dialog|open', { options: { filters } }), { ok: null });
  assert.deepEqual(await call(driver, 'plugin:dialog|save', { options: { defaultPath: 'export.csv' } }), {
    ok: '/tmp/export.csv',
  });
  assert.deepEqual(await call(driver, 'plugin:dialog|confirm', { message: 'Sûr ?' }), { ok: false });
  // The page's window.confirm gives a promise of the answer.
  assert.equal(
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const answer = window.confirm('Sûr ?');
       answer.then((v) => done(typeof answer.then === 'function' && v === true));`,
      [],
    ),
    true,
  );
  assert.equal(readFileSync(answers, 'utf8'), '');
});

test('without queued answers the native dialog shows and the event loop keeps serving', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  // Start the dialog without waiting for it: the call settles when it closes.
  await driver.executeScript(
    `window.__picked = 'pending';
     window.__DV_IPC__.invoke('plugin:dialog|open', { options: { title: 'Importer un concours',
       filters: [{ name: 'Archive', extensions: ['json'] }] } }).then((v) => { window.__picked = v; });`,
    [],
  );
  const [dialog] = await until('the file dialog', async () => {
    const found = await visibleWindows('Importer un concours');
    return found.length ? found : null;
  });
  // The loop is not blocked while the dialog is open.
  assert.deepEqual(await call(driver, 'plugin:app|version'), { ok: '1.2.3' });
  execFileSync('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Escape']);
  await until('the cancelled answer', async () => (await driver.executeScript('return window.__picked', [])) === null);
});

test('a message without the run key is refused, and the page cannot leave the app origin', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.dv
       .postMessage({ key: '0123456789abcdef0123456789abcdef', id: 1, cmd: 'get_setting_command', args: { code: 'theme' } })
       .then((text) => done(JSON.parse(text)), (e) => done(String(e)));`,
    [],
  );
  assert.deepEqual(answer, { id: 1, ok: false, value: 'Appel refusé : page non reconnue' });

  await driver.executeScript(`location.href = 'https://example.org/'`, []);
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(await driver.getUrl(), 'app://localhost/splash');
  assert.equal(await driver.executeScript('return window.__DV_IPC__.label', []), 'splash');
});

test('links that ask for a new window go to the opener, web, mail and telephone only', async (t) => {
  // The user's own address handlers stay out of it.
  const dataDir = freshDataFolder();
  const app = await launch({ dataDir, env: { XDG_CONFIG_HOME: join(dataDir, 'config') } });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  const prevented = (href, target, ctrl = false) =>
    driver.executeScript(
      `const [href, target, ctrl] = arguments;
       const a = document.createElement('a');
       a.href = href;
       if (target) a.target = target;
       a.textContent = 'lien';
       document.body.appendChild(a);
       let seen = null;
       const spy = (e) => { seen = e.defaultPrevented; e.preventDefault(); };
       window.addEventListener('click', spy);
       a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ctrlKey: ctrl }));
       window.removeEventListener('click', spy);
       a.remove();
       return seen;`,
      [href, target, ctrl],
    );
  assert.equal(await prevented('https://donnevale.fr/', '_blank'), true);
  assert.equal(await prevented('mailto:contact@donnevale.fr', '_blank'), true);
  assert.equal(await prevented('tel:+33100000000', null, true), true);
  assert.equal(await prevented('https://donnevale.fr/', null), false);
  assert.equal(await prevented('file:///etc/hosts', '_blank'), false);
  assert.equal(await prevented('/settings', '_blank'), false);
});

test('a page download is saved in the download folder under its own name', async (t) => {
  const dataDir = freshDataFolder();
  const home = join(dataDir, 'home');
  mkdirSync(home);
  const app = await launch({ dataDir, env: { HOME: home, XDG_CONFIG_HOME: join(dataDir, 'config') } });
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  const name = "Coupe d'hiver - feuille de points.pdf";
  const download = `const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['%PDF-1.4 essai'], { type: 'application/pdf' }));
    a.download = arguments[0];
    document.body.appendChild(a);
    a.click();
    a.remove();`;
  await driver.executeScript(download, [name]);
  const first = await fileAppears(join(home, 'Downloads', name));
  await until('the whole file', () => readFileSync(first, 'utf8') === '%PDF-1.4 essai');
  // A second sheet of the same name does not replace the first.
  await driver.executeScript(download, [name]);
  await fileAppears(join(home, 'Downloads', "Coupe d'hiver - feuille de points (2).pdf"));
});

test('the pages run under a strict security policy: no frame, no inline script, no eval, kit styles drawn', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 20000);
  const page = pageOf(driver);
  await page.find("//button[@aria-label='Paramètres'] | //*[normalize-space()='Paramètres']");
  // Nothing of the pages themselves was refused since the document started.
  const refusedSoFar = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const seen = [];
     const o = new ReportingObserver((reports) => seen.push(...reports), { types: ['csp-violation'], buffered: true });
     o.observe();
     setTimeout(() => { o.disconnect(); done(seen.map((r) => r.body.effectiveDirective + ' ' + r.body.blockedURL)); }, 300);`,
    [],
  );
  assert.deepEqual(refusedSoFar, []);
  // Every style element the kit and the toasts wrote is in force.
  assert.deepEqual(
    await driver.executeScript(
      `const styles = Array.from(document.querySelectorAll('style'));
       return [styles.length > 1, styles.filter((s) => !s.sheet).length];`,
      [],
    ),
    [true, 0],
  );

  // A frame's script tries the bridge and tells its parent what it got.
  const attempt = `window.webkit.messageHandlers.dv.postMessage({ key: '', id: 1, cmd: 'plugin:app|version', args: {} })
    .then((a) => parent.postMessage('answer ' + a, '*'), (e) => parent.postMessage('error ' + e, '*'));
    parent.postMessage('ran', '*');`;
  const blocked = await driver.executeAsyncScript(
    `const [attempt, done] = arguments;
     const heard = [], refused = [];
     window.addEventListener('message', (e) => heard.push(String(e.data)));
     document.addEventListener('securitypolicyviolation', (e) => refused.push(e.effectiveDirective));
     const data = document.createElement('iframe');
     data.src = 'data:text/html,' + encodeURIComponent('<script>' + attempt + '<\\/script>');
     const inline = document.createElement('iframe');
     inline.srcdoc = '<script>' + attempt + '<\\/script>';
     const script = document.createElement('script');
     script.textContent = 'window.__inline = true';
     const object = document.createElement('object');
     object.data = 'data:text/html,<p>x</p>';
     document.body.append(data, inline, script, object);
     // Long enough for a frame that loaded to run and post back.
     setTimeout(() => done({ heard, refused: [...new Set(refused)].sort(), inline: window.__inline === true }), 1500);`,
    [attempt],
  );
  assert.deepEqual(blocked.heard, []);
  assert.equal(blocked.inline, false);
  assert.equal(await driver.executeScript(`try { return eval('1'); } catch { return 'refused'; }`, []), 'refused');
  for (const directive of ['frame-src', 'object-src', 'script-src-elem'])
    assert.ok(blocked.refused.includes(directive), `${directive} in ${blocked.refused}`);
});
