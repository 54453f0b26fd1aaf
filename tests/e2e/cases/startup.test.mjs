// Start-up and shutdown of the real program, and the bridge's refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { launch, switchTo, pages, call, until, sleep, visibleWindows, runPlain } from '../lib/harness.mjs';
import { grabScreen, setRootColour } from '../lib/screen.mjs';

test('splash, then the maximised main window; commands answered; closing main ends with 0', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  // The automation session names the program and its version, as the build gives them.
  assert.equal(driver.capabilities.browserName, 'donnevale');
  assert.equal(driver.capabilities.browserVersion, '1.2.3');
  await switchTo(driver, 'splash');
  assert.equal(await driver.getUrl(), 'app://localhost/splash');
  const splashOrigin = await driver.executeScript('return performance.timeOrigin', []);
  assert.ok((await visibleWindows('Donnevale')).length >= 1, 'the splash window is on screen');

  // The splash shows itself for about 3 s, then opens main and goes away.
  await switchTo(driver, 'main', 20000);
  await until('the splash window to close', async () => !(await pages(driver)).has('splash'), 10000);
  await switchTo(driver, 'main');
  // Without network the check fails at once: main opens 3 s after the splash page started.
  const waited = (await driver.executeScript('return performance.timeOrigin', [])) - splashOrigin;
  assert.ok(waited >= 2950 && waited < 10000, `main opened ${waited} ms after the splash page`);
  assert.deepEqual(await call(driver, 'plugin:window|get_all_windows'), { ok: ['main'] });
  assert.deepEqual(await call(driver, 'plugin:window|is_maximized', { label: 'main' }), { ok: true });
  assert.equal((await visibleWindows('Concours de belote')).length, 1, 'the main window is on screen');

  // A program command goes to the real core.
  assert.deepEqual(await call(driver, 'get_setting_command', { code: 'theme', default: 'default' }), { ok: 'default' });
  assert.deepEqual(await call(driver, 'no_such_command', {}), { err: 'Commande « no_such_command » introuvable' });

  // Framework operations outside the table are refused; those inside run.
  assert.deepEqual(await call(driver, 'plugin:app|restart', {}), {
    err: 'Command plugin:app|restart not allowed by ACL',
  });
  assert.deepEqual(await call(driver, 'plugin:app|version', {}), { ok: '1.2.3' });
  assert.deepEqual(await call(driver, 'plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
    err: 'Not allowed to open url file:///etc/passwd',
  });

  // Closing main runs its close handling, then the last window is gone.
  await call(driver, 'plugin:window|close', { label: 'main' }).catch(() => {});
  assert.equal(await app.waitForExit(15000), 0);
});

test('the system close command on main also runs its close handling, and the program ends with 0', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 20000);
  await call(driver, 'plugin:webview|create_webview_window', { options: { label: 'ecran-salle', url: '/?concoursId=1', visible: false } });
  const [main] = await until('the main window on screen', async () => {
    const found = await visibleWindows('Concours de belote');
    return found.length ? found : null;
  });
  // Alt+F4 is the window manager's close: a close request, not a destroy.
  execFileSync('xdotool', ['windowactivate', '--sync', main, 'key', 'alt+F4']);
  assert.equal(await app.waitForExit(15000), 0);
});

test('closing the splash before main exists leaves no window: exit code 0', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  await driver.executeScript(`window.__DV_IPC__.invoke('plugin:window|close', { label: 'splash' })`, []).catch(() => {});
  assert.equal(await app.waitForExit(15000), 0);
});

test('a window whose label is not in the capability gets no framework operation', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  assert.deepEqual(
    await call(driver, 'plugin:webview|create_webview_window', {
      options: { label: 'autre', url: '/', visible: false },
    }),
    { ok: null },
  );
  await switchTo(driver, 'autre');
  assert.deepEqual(await call(driver, 'plugin:window|get_all_windows'), {
    err: 'Command plugin:window|get_all_windows not allowed by ACL',
  });
  // Program commands stay open to it.
  assert.deepEqual(await call(driver, 'get_setting_command', { code: 'theme', default: 'default' }), { ok: 'default' });
});

test('events reach every page, the sender included', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  await call(driver, 'plugin:webview|create_webview_window', { options: { label: 'ecran-salle', url: '/', visible: false } });
  const listenScript = `const done = arguments[arguments.length - 1];
    window.__got = [];
    window.__DV_IPC__.addSink((e, p) => { if (e === 'salle:zoom') window.__got.push(p); });
    window.__DV_IPC__.invoke('plugin:event|listen', { event: 'salle:zoom', target: null }).then(() => done(true), (e) => done(e));`;
  await switchTo(driver, 'ecran-salle');
  assert.equal(await driver.executeAsyncScript(listenScript, []), true);
  await switchTo(driver, 'splash');
  assert.equal(await driver.executeAsyncScript(listenScript, []), true);
  assert.deepEqual(await call(driver, 'plugin:event|emit', { event: 'salle:zoom', payload: { action: 'in' } }), { ok: null });
  const received = () => driver.executeScript('return window.__got', []);
  assert.deepEqual(await until('the event in the sender', async () => ((await received()).length ? received() : null)), [
    { action: 'in' },
  ]);
  await switchTo(driver, 'ecran-salle');
  assert.deepEqual(await until('the event in the other page', async () => ((await received()).length ? received() : null)), [
    { action: 'in' },
  ]);
});

test('no usable data folder: exit code 101 and the message on the error output', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'dv-e2e-'));
  try {
    const blocker = join(dir, 'not-a-folder');
    writeFileSync(blocker, 'x');
    const { code, stderr } = await runPlain([], { LOCALAPPDATA: blocker, XDG_DATA_HOME: dir });
    assert.equal(code, 101);
    assert.match(stderr, /: /);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('without --automation the program refuses to be driven', async () => {
  await assert.rejects(launch({ args: [], sessionTimeoutMs: 6000 }));
});

/** Whether the splash is on screen, or null when the look failed (xdotool
 *  meeting a window that went while it walked the tree). */
function splashOnScreen() {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Donnevale$'], { encoding: 'utf8' });
  if (r.stderr) return null;
  if (r.status === 0 && r.stdout.trim()) return true;
  return r.status === 1 ? false : null;
}

test('from splash to main the screen never shows a black, see-through or empty main window', async (t) => {
  // A root colour no page uses: a see-through window would show it.
  const root = [255, 0, 255];
  setRootColour('#ff00ff');
  t.after(() => setRootColour('#000000'));
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  // Outside the splash (centred, 520 × 360 on 1600 × 900): the title bar, the side bar, the page area;
  // and a point inside the splash, clear of its logo, where main has an empty page area.
  const points = { 'title bar': [1300, 15], 'side bar': [100, 800], 'page area': [1300, 800], 'in the splash': [1000, 600] };
  // Each sample knows whether the splash was on screen just before it was
  // taken (a grab may take half a second on a loaded machine).
  const samples = [];
  const splashGoneAt = () => {
    const last = samples.findLastIndex((s) => s.splash === true);
    const i = samples.findIndex((s, j) => j > last && s.splash === false);
    return i < 0 ? null : i;
  };
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline && (splashGoneAt() === null || samples.length < splashGoneAt() + 10)) {
    const splash = splashOnScreen();
    const screen = grabScreen();
    samples.push({ splash, ...Object.fromEntries(Object.entries(points).map(([name, [x, y]]) => [name, screen.pixel(x, y)])) });
  }
  const gone = splashGoneAt();
  assert.ok(gone !== null, 'the splash closed');
  const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);
  const black = (c) => c.every((v) => v < 24);
  for (const name of Object.keys(points)) {
    const seen = samples.map((s) => s[name]);
    const first = seen.findIndex((c) => !same(c, root));
    assert.ok(first >= 0, `${name}: the main window came`);
    const after = seen.slice(first);
    assert.ok(!after.some(black), `${name}: black at sample ${first + after.findIndex(black)} of ${seen.length}`);
    assert.ok(!after.some((c) => same(c, root)), `${name}: see-through after it came`);
  }
  // The first colour of the page area is already the page's background.
  const firstPage = samples.map((s) => s['page area']).find((c) => !same(c, root));
  const lastPage = samples.at(-1)['page area'];
  assert.ok(same(firstPage, lastPage), `page area first ${firstPage}, drawn ${lastPage}`);
  // The frame is drawn before the splash goes: from then on its title bar and
  // side bar are in colour, never in the background.
  const framed = (s) => ['title bar', 'side bar'].every((name) => !same(s[name], lastPage));
  samples.slice(gone).forEach((s, i) => {
    assert.ok(framed(s), `title bar ${s['title bar']}, side bar ${s['side bar']} at sample ${gone + i}, the first after the splash closed being ${gone}`);
  });
  // Nor does main come in front of the splash before its frame is drawn.
  samples.forEach((s, i) => {
    assert.ok(!same(s['in the splash'], lastPage) || framed(s), `main in front of the splash, still empty, at sample ${i}`);
  });
});
