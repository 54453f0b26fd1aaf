// One copy of the program per data folder: a second start on the folder of a running
// copy shows nothing of its own, brings that copy's main window back to the front and
// ends with 0; a copy killed with -9 keeps no later start out; another folder runs
// beside it; the command-line tool still works beside a running copy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { call, invoke, launch, pages, runPlain, switchTo, until } from '../lib/harness.mjs';
import { pageOf } from '../lib/page.mjs';

const MAIN = 'Concours de belote';

function x11(...args) {
  const r = spawnSync(args[0], args.slice(1), { encoding: 'utf8' });
  return r.status === 0 ? r.stdout : null;
}

/** The window that has the focus, as the window manager says. */
const activeWindow = () => {
  const m = x11('xprop', '-root', '_NET_ACTIVE_WINDOW')?.match(/# (0x[0-9a-f]+)/);
  return m ? Number(m[1]) : null;
};
/** "Normal" or "Iconic" (minimised); null for a window that is not there. */
const wmState = (id) => x11('xprop', '-id', String(id), 'WM_STATE')?.match(/window state: (\w+)/)?.[1] ?? null;
const pidOf = (id) => Number(x11('xprop', '-id', String(id), '_NET_WM_PID')?.match(/= (\d+)/)?.[1] ?? 0);

/** The main window of the program with this pid, once it is on screen. */
function mainWindowOf(pid) {
  return until(`the main window of ${pid}`, () => {
    const out = x11('xdotool', 'search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${MAIN}$`);
    const ids = (out ?? '').split('\n').filter(Boolean).map(Number);
    return ids.length === 1 ? ids[0] : null;
  }, 30000);
}

/**
 * Notes every window the window manager takes in from now on (until the test ends);
 * `foreign(pid)` gives those that are not, or no longer, windows of the program with this pid.
 */
async function watchWindows(t) {
  const spy = spawn('stdbuf', ['-oL', 'xprop', '-root', '-spy', '_NET_CLIENT_LIST'], { stdio: ['ignore', 'pipe', 'ignore'] });
  t.after(() => spy.kill());
  const lists = [];
  createInterface({ input: spy.stdout }).on('line', (line) => lists.push([...line.matchAll(/0x[0-9a-f]+/g)].map((m) => Number(m[0]))));
  await until('the window list', () => lists.length > 0);
  const before = new Set(lists[0]);
  return {
    foreign(pid) {
      spy.kill();
      const seen = new Set(lists.flat().filter((id) => !before.has(id)));
      return [...seen].filter((id) => pidOf(id) !== pid);
    },
  };
}

/** A second start on this data folder, as a double click on the icon gives it. */
async function secondStart(dataDir) {
  const started = Date.now();
  const r = await runPlain([], { XDG_DATA_HOME: dataDir, LOCALAPPDATA: undefined }, 15000);
  return { ...r, ms: Date.now() - started, lines: r.stderr.split('\n').filter(Boolean) };
}

function assertHandedOver(r) {
  assert.equal(r.code, 0, r.stderr);
  assert.ok(r.ms < 5000, `ended after ${r.ms} ms`);
  assert.equal(r.lines.length, 1, r.stderr);
  assert.match(r.lines[0], /^Donnevale est déjà ouvert sur ce dossier de données \(.*\) : sa fenêtre passe au premier plan/);
}

test('a second start brings back the minimised main window of the running copy, in front of its hall window, and ends with 0', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const main = await mainWindowOf(app.pid());
  const made = await call(driver, 'plugin:webview|create_webview_window', {
    options: { label: 'ecran-salle', url: '/?concoursId=1', title: 'Écran salle', visible: true },
  });
  assert.deepEqual(made, { ok: null });
  await until('the hall window on screen', () => (x11('xdotool', 'search', '--onlyvisible', '--name', '^Écran salle$') ?? '').trim());
  await switchTo(driver, 'main');
  assert.deepEqual(await call(driver, 'plugin:window|minimize', { label: 'main' }), { ok: null });
  await until('main minimised', () => wmState(main) === 'Iconic');
  assert.notEqual(activeWindow(), main);

  const windows = await watchWindows(t);
  const r = await secondStart(app.dataDir);
  assertHandedOver(r);
  await until('main restored and active', () => wmState(main) === 'Normal' && activeWindow() === main, 10000);
  assert.deepEqual(windows.foreign(app.pid()), [], 'no window of the second start');

  // Its pages go on working, and another process still writes beside it.
  const made2 = await invoke(app.dataDir, 'create_concours', {
    data: {
      nom: 'Concours du retour', lieu: null, date: '2026-04-12', nb_parties: 2, min_points_equipe: 500, donnes_par_partie: 12,
      points_par_tour: 162, total_points_table: 1944, mode_participation: 'equipes', mode_tirage: 'classement', reglement: null,
    },
  });
  assert.ok('ok' in made2, JSON.stringify(made2));
  const page = pageOf(driver);
  await page.click("//aside[@aria-label='Menu principal']//button[normalize-space(.)='Concours']");
  await page.waitHeading('Concours');
  await page.find(`//li[@data-concours-id='${made2.ok}']`);
  assert.deepEqual(await call(driver, 'get_concours', { id: made2.ok }).then((a) => a.ok?.nom), 'Concours du retour');
});

test('a second start while the running copy shows its splash ends with 0 and shows nothing; the copy goes on to its main window', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'splash');
  const windows = await watchWindows(t);
  const r = await secondStart(app.dataDir);
  assert.equal(r.code, 0, r.stderr);
  assert.ok(r.ms < 5000, `ended after ${r.ms} ms`);
  assert.equal(r.lines.length, 1, r.stderr);
  assert.match(r.lines[0], /^Donnevale est déjà ouvert sur ce dossier de données/);
  await switchTo(driver, 'main', 30000);
  await until('the splash gone', async () => !(await pages(driver)).has('splash'), 15000);
  await mainWindowOf(app.pid());
  assert.deepEqual(windows.foreign(app.pid()), [], 'no window of the second start');
});

test('a second start on the folder of a copy that does not answer (stopped) still ends with 0 in time, saying so', async (t) => {
  const app = await launch();
  t.after(async () => {
    process.kill(app.pid(), 'SIGCONT');
    await app.stop();
  });
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const windows = await watchWindows(t);
  process.kill(app.pid(), 'SIGSTOP');
  const r = await secondStart(app.dataDir);
  process.kill(app.pid(), 'SIGCONT');
  assert.equal(r.code, 0, r.stderr);
  assert.ok(r.ms < 5000, `ended after ${r.ms} ms`);
  assert.equal(r.lines.length, 1, r.stderr);
  assert.match(r.lines[0], /^Donnevale est déjà ouvert sur ce dossier de données \(.*\), mais ne répond pas \(.+\)/);
  assert.deepEqual(windows.foreign(app.pid()), [], 'no window of the second start');
  // Woken, the copy serves its pages again.
  assert.deepEqual(await call(driver, 'get_setting_command', { code: 'theme', default: 'default' }), { ok: 'default' });
});

test('after the running copy is killed with -9, a new start on its folder opens its windows', async (t) => {
  const first = await launch();
  let next = null;
  // The first one's stop removes the folder: it goes last.
  t.after(async () => {
    await next?.stop();
    await first.stop();
  });
  await switchTo(first.driver, 'main', 30000);
  process.kill(first.pid(), 'SIGKILL');
  assert.equal(await first.waitForExit(15000), 137);
  assert.ok(existsSync(join(first.dataDir, 'Donnevale', 'db', '.donnevale-copy.lock')), 'the lock file stays behind');

  next = await launch({ dataDir: first.dataDir, copy: 'b' });
  await switchTo(next.driver, 'main', 30000);
  await mainWindowOf(next.pid());
  assert.deepEqual(await call(next.driver, 'get_setting_command', { code: 'theme', default: 'default' }), { ok: 'default' });
});

test('copies on two data folders run side by side, and a second start goes to the copy of its own folder', async (t) => {
  const a = await launch();
  t.after(() => a.stop());
  const b = await launch();
  t.after(() => b.stop());
  await switchTo(a.driver, 'main', 30000);
  await switchTo(b.driver, 'main', 30000);
  const mains = { a: await mainWindowOf(a.pid()), b: await mainWindowOf(b.pid()) };
  assert.notEqual(mains.a, mains.b);
  for (const [name, app, other] of [['b', b, 'a'], ['a', a, 'b']]) {
    x11('xdotool', 'windowactivate', '--sync', String(mains[other]));
    await until(`${other} active`, () => activeWindow() === mains[other]);
    assertHandedOver(await secondStart(app.dataDir));
    await until(`${name} active`, () => activeWindow() === mains[name], 10000);
  }
});
