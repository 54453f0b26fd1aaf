// One copy of the program per data folder: a second start on the folder of a running
// copy shows nothing of its own, brings that copy's main window back to the front and
// ends with 0; a copy killed with -9 keeps no later start out; another folder runs
// beside it; the command-line tool still works beside a running copy. The lock holds
// whatever becomes of the file in the folder and whatever the host is called; a later
// start finds the copy from any session, also once its socket's folder was removed;
// callers that say nothing or flood the copy leave it answering; a copy that cannot be
// called says why and runs; a normal end leaves neither its socket nor its host behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { call, freshDataFolder, invoke, launch, pages, program, runPlain, switchTo, until } from '../lib/harness.mjs';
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

/** A second start run through `wrapper` (a command that ends by running the program). */
function wrappedStart(dataDir, wrapper) {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const child = spawn(wrapper[0], [...wrapper.slice(1), program], {
      env: { ...process.env, XDG_DATA_HOME: dataDir, LOCALAPPDATA: undefined },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('program did not end'));
    }, 15000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr, ms: Date.now() - started, lines: stderr.split('\n').filter(Boolean) });
    });
  });
}

/**
 * The running copy's way in, as any process of the machine finds it: the listening Unix
 * socket the program holds, read from /proc/net/unix ("\0name" in the abstract namespace).
 */
function wayInOf(pid) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const m = readlinkSync(`/proc/${pid}/fd/${fd}`).match(/^socket:\[(\d+)\]$/);
      if (m) inodes.add(m[1]);
    } catch {}
  }
  for (const line of readFileSync('/proc/net/unix', 'utf8').split('\n').slice(1)) {
    const [, , , flags, , , inode, path] = line.trim().split(/\s+/);
    // 00010000: listening.
    if (inodes.has(inode) && flags === '00010000' && path?.includes('donnevale')) return path.startsWith('@') ? `\0${path.slice(1)}` : path;
  }
  throw new Error(`no way in held by ${pid}`);
}

/** A connection that says nothing; resolves once connected or refused. */
function silentCaller(path) {
  return new Promise((resolve) => {
    const s = connect(path);
    s.on('connect', () => resolve(s));
    s.on('error', () => resolve(s));
  });
}

// Connects and goes, eight at a time, without end; a line after each hundred connections.
// (The address comes as JSON: an argument holds no NUL.)
const FLOOD = `const net = require('node:net');
const path = JSON.parse(process.argv[1]);
let n = 0;
const go = () => {
  const s = net.connect(path);
  s.on('connect', () => { s.destroy(); if (++n % 100 === 0) console.log(n); go(); });
  s.on('error', () => setImmediate(go));
};
for (let i = 0; i < 8; i++) go();`;

function assertHandedOver(r) {
  assert.equal(r.code, 0, r.stderr);
  assert.ok(r.ms < 5000, `ended after ${r.ms} ms`);
  assert.equal(r.lines.length, 1, r.stderr);
  assert.match(r.lines[0], /^Donnevale est déjà ouvert sur ce dossier de données \(.*\) : sa fenêtre passe au premier plan/);
}

/**
 * For each case [name, act, wrapper]: with the running copy's main window minimised,
 * act, then a later start through `wrapper` ends with 0 in time, in one line, shows no
 * window of its own, and the copy's main window is restored and active.
 */
async function laterStartsHandOver(t, app, cases) {
  const { driver } = app;
  const main = await mainWindowOf(app.pid());
  for (const [name, act, wrapper] of cases) {
    await switchTo(driver, 'main');
    assert.deepEqual(await call(driver, 'plugin:window|minimize', { label: 'main' }), { ok: null });
    await until(`main minimised (${name})`, () => wmState(main) === 'Iconic');
    act();
    const windows = await watchWindows(t);
    const r = await wrappedStart(app.dataDir, wrapper);
    assert.equal(r.code, 0, `${name}: ${r.stderr}`);
    assert.ok(r.ms < 5000, `${name}: ended after ${r.ms} ms`);
    assert.equal(r.lines.length, 1, `${name}: ${r.stderr}`);
    assert.match(r.lines[0], /sa fenêtre passe au premier plan/, name);
    await until(`main restored and active (${name})`, () => wmState(main) === 'Normal' && activeWindow() === main, 10000);
    assert.deepEqual(windows.foreign(app.pid()), [], `${name}: no window of the later start`);
  }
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

test('whatever becomes of the lock file, and under another host name, a later start hands over to the running copy', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  await switchTo(app.driver, 'main', 30000);
  const lockFile = join(app.dataDir, 'Donnevale', 'db', '.donnevale-copy.lock');
  const cases = [
    ['the lock file removed', () => rmSync(lockFile, { force: true }), ['env']],
    [
      'the lock file replaced by another file',
      () => {
        writeFileSync(`${lockFile}.autre`, '1\nune-autre-machine\n');
        renameSync(`${lockFile}.autre`, lockFile);
      },
      ['env'],
    ],
    ['a later start under another host name', () => {}, ['unshare', '--uts', 'sh', '-c', 'hostname autre-nom && exec "$0"']],
  ];
  await laterStartsHandOver(t, app, cases);
});

test('a later start finds the running copy whatever its own session says, and once the copy\'s socket was removed', async (t) => {
  // The first copy's session has a runtime folder of its own; the later starts have none.
  const runtime = mkdtempSync(join(tmpdir(), 'dv-run-'));
  t.after(() => rmSync(runtime, { recursive: true, force: true }));
  const app = await launch({ env: { XDG_RUNTIME_DIR: runtime } });
  t.after(() => app.stop());
  await switchTo(app.driver, 'main', 30000);
  const socketFolder = join(app.dataDir, 'Donnevale', 'db', '.donnevale-copy');
  const cases = [
    ['from a session without its runtime folder', () => {}, ['env', '-u', 'XDG_RUNTIME_DIR']],
    ['under another host name, without its runtime folder', () => {}, ['env', '-u', 'XDG_RUNTIME_DIR', 'unshare', '--uts', 'sh', '-c', 'hostname autre-nom && exec "$0"']],
    ['after its runtime folder was removed', () => rmSync(runtime, { recursive: true, force: true }), ['env', `XDG_RUNTIME_DIR=${runtime}`]],
    // The copy makes it again; the later start waits for it.
    ['after the socket\'s folder was removed', () => rmSync(socketFolder, { recursive: true, force: true }), ['env', '-u', 'XDG_RUNTIME_DIR']],
  ];
  await laterStartsHandOver(t, app, cases);
});

test('a normal end removes the copy\'s socket and empties its lock file', async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const socket = wayInOf(app.pid());
  const lockFile = join(app.dataDir, 'Donnevale', 'db', '.donnevale-copy.lock');
  assert.ok(existsSync(socket), socket);
  assert.match(readFileSync(lockFile, 'utf8'), new RegExp(`^${app.pid()}\n`));
  // The window goes with the click: the driver may not hear how the click went.
  await pageOf(driver)
    .click("//button[@aria-label='Fermer']")
    .catch(() => {});
  assert.equal(await app.waitForExit(15000), 0);
  assert.equal(existsSync(socket), false, 'the socket is gone');
  assert.equal(readFileSync(lockFile, 'utf8'), '', 'no host is left in the lock file');
});

// A loop held by the callers would leave the page's calls unanswered: the test ends there.
test('callers that say nothing, a hundred at once, and a flood of callers that come and go leave the pages answering', { timeout: 120000 }, async (t) => {
  const app = await launch();
  t.after(() => app.stop());
  const { driver } = app;
  await switchTo(driver, 'main', 30000);
  const main = await mainWindowOf(app.pid());
  const way = wayInOf(app.pid());
  const silent = await Promise.all(Array.from({ length: 100 }, () => silentCaller(way)));
  t.after(() => silent.forEach((s) => s.destroy()));
  const flood = Array.from({ length: 4 }, () => spawn(process.execPath, ['-e', FLOOD, JSON.stringify(way)], { stdio: ['ignore', 'pipe', 'ignore'] }));
  t.after(() => flood.forEach((f) => f.kill()));
  // Each flooder under way.
  await Promise.all(flood.map((f) => new Promise((resolve) => f.stdout.once('data', resolve))));

  for (let i = 0; i < 5; i++) assert.deepEqual(await call(driver, 'get_setting_command', { code: 'theme', default: 'default' }), { ok: 'default' });
  assert.deepEqual(await call(driver, 'plugin:window|minimize', { label: 'main' }), { ok: null });
  await until('main minimised', () => wmState(main) === 'Iconic');
  assertHandedOver(await secondStart(app.dataDir));
  await until('main restored and active', () => wmState(main) === 'Normal' && activeWindow() === main, 10000);
});

test('a copy that cannot set up its way in says why in one line and runs; a later start says it got no answer', async (t) => {
  const dataDir = freshDataFolder();
  // A folder for the socket that others may enter is not used.
  const socketFolder = join(dataDir, 'Donnevale', 'db', '.donnevale-copy');
  mkdirSync(socketFolder, { recursive: true });
  chmodSync(socketFolder, 0o777);
  const env = { ...process.env, XDG_DATA_HOME: dataDir, XDG_RUNTIME_DIR: '' };
  delete env.LOCALAPPDATA;
  const first = spawn(program, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  t.after(() => {
    first.kill('SIGKILL');
    rmSync(dataDir, { recursive: true, force: true });
  });
  let stderr = '';
  first.stderr.on('data', (d) => (stderr += d));
  await mainWindowOf(first.pid);
  const lines = stderr.split('\n').filter((l) => l.startsWith('Donnevale'));
  assert.equal(lines.length, 1, stderr);
  assert.match(lines[0], /^Donnevale ne pourra pas être rappelé .* : .*\.donnevale-copy is not private/);

  const r = await secondStart(dataDir);
  assert.equal(r.code, 0, r.stderr);
  assert.ok(r.ms < 5000, `ended after ${r.ms} ms`);
  assert.equal(r.lines.length, 1, r.stderr);
  assert.match(r.lines[0], /mais ne répond pas \(.*is not private.*\)/);
  assert.equal(first.exitCode, null, 'the first copy runs on');
});
