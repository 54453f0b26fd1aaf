// Shared pieces of the end-to-end tests: start the real program on a fresh
// data folder under WebKitWebDriver, reach its pages, and see how it ends.
// A test file imports what it needs from here (see cases/startup.test.mjs).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';
import WebDriver from 'webdriver';

const here = dirname(fileURLToPath(import.meta.url));
export const root = join(here, '..', '..', '..');
export const program = process.env.DV_PROGRAM ?? join(root, 'build', 'donnevale');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The two-monitor display run.sh starts (1920×1080 primary, 1280×1024 on its right). */
export const dualDisplay = process.env.DV_DUAL_DISPLAY ?? null;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function until(what, fn, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(everyMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}
export { until };

function killProgram(pidFile) {
  if (!existsSync(pidFile)) return;
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  try {
    if (pid > 0) process.kill(pid, 'SIGTERM');
  } catch {}
}

function removeFolder(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {}
}

export function freshDataFolder() {
  return mkdtempSync(join(tmpdir(), 'dv-e2e-'));
}

/** Waits until a file exists; resolves with its path. */
export function fileAppears(path, timeoutMs = 15000) {
  return until(`the file ${path}`, () => (existsSync(path) ? path : null), timeoutMs, 200);
}

/** The command-line tool beside the program: start-up task and one command, in a process of its own. */
export const invokeTool = process.env.DV_INVOKE ?? join(dirname(program), 'donnevale-invoke');

/**
 * Runs one command on a data folder (the `dataDir` of `launch`) in a separate process,
 * as the program's pages would: {ok: value} or {err: value}, like `call`.
 */
export function invoke(dataDir, cmd, args = {}, timeoutMs = 60000) {
  return new Promise((resolve, reject) => {
    const child = spawn(invokeTool, ['--data-dir', dataDir, cmd, JSON.stringify(args)], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${cmd}: the tool did not end`));
    }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      const last = out.trimEnd().split('\n').at(-1) ?? '';
      if (code === 0 && last.startsWith('ok ')) resolve({ ok: JSON.parse(last.slice(3)) });
      else if (code === 1 && last.startsWith('err ')) resolve({ err: JSON.parse(last.slice(4)) });
      else reject(new Error(`${cmd}: exit code ${code}, ${JSON.stringify(out + err)}`));
    });
  });
}

/** Runs the program without the driver; resolves with {code, stderr}. */
export function runPlain(args = [], env = {}, timeoutMs = 30000) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('program did not end'));
    }, timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

/**
 * Starts the program under WebKitWebDriver with --automation on a fresh data
 * folder, on `display` (default: the process's DISPLAY). Returns
 * { driver, dataDir, pid(), exitCode(), waitForExit(), stop() }.
 * `copy` names a later start on the data folder of an earlier one (which has
 * ended: a start beside a running copy hands over to it and ends at once): its
 * pid and exit files get that name, and its stop() leaves the folder.
 */
export async function launch({ env = {}, dataDir = freshDataFolder(), args = ['--automation'], sessionTimeoutMs = 20000, display = null, copy = null } = {}) {
  const port = await freePort();
  const suffix = copy ? `-${copy}` : '';
  const exitFile = join(dataDir, `exit-code${suffix}`);
  const pidFile = join(dataDir, `pid${suffix}`);
  const driverEnv = {
    ...process.env,
    LOCALAPPDATA: '',
    XDG_DATA_HOME: dataDir,
    DV_PROGRAM: program,
    DV_EXIT_FILE: exitFile,
    DV_PID_FILE: pidFile,
    ...(display ? { DISPLAY: display } : {}),
    ...env,
  };
  if (driverEnv.LOCALAPPDATA === '') delete driverEnv.LOCALAPPDATA;
  const wd = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: driverEnv,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const driverGone = new Promise((r) => wd.on('exit', r));
  let driver;
  try {
    driver = await until(
      'WebKitWebDriver',
      () =>
        WebDriver.newSession({
          hostname: '127.0.0.1',
          port,
          path: '/',
          logLevel: 'silent',
          connectionRetryCount: 0,
          connectionRetryTimeout: sessionTimeoutMs,
          capabilities: {
            'webkitgtk:browserOptions': { binary: join(here, 'launch.sh'), args },
          },
        }),
      sessionTimeoutMs,
      300,
    );
  } catch (e) {
    killProgram(pidFile);
    wd.kill();
    await Promise.race([driverGone, sleep(3000)]);
    await sleep(500);
    if (!copy) removeFolder(dataDir);
    throw e;
  }
  // Once the session stands, a command may take long on a busy machine (typing a long
  // text is one request): give each request two minutes, not the session's start-up wait.
  driver.options.connectionRetryTimeout = 120000;
  const app = {
    driver,
    dataDir,
    /** The program's process id (not the driver's). */
    pid() {
      return Number(readFileSync(pidFile, 'utf8').trim());
    },
    exitCode() {
      return existsSync(exitFile) ? Number(readFileSync(exitFile, 'utf8').trim()) : null;
    },
    waitForExit(timeoutMs = 15000) {
      return until('the program to end', () => (app.exitCode() !== null ? { code: app.exitCode() } : null), timeoutMs)
        .then((r) => r.code);
    },
    async stop() {
      try {
        await driver.deleteSession();
      } catch {}
      wd.kill();
      await Promise.race([driverGone, sleep(3000)]);
      killProgram(pidFile);
      await app.waitForExit(5000).catch(() => {});
      if (!copy) removeFolder(dataDir);
    },
  };
  return app;
}

/** The labels of the program's windows whose pages are loaded, by handle. */
export async function pages(driver) {
  const out = new Map();
  for (const h of await driver.getWindowHandles()) {
    try {
      await driver.switchToWindow(h);
      const label = await driver.executeScript('return window.__DV_IPC__ ? window.__DV_IPC__.label : null', []);
      if (label) out.set(label, h);
    } catch {}
  }
  return out;
}

/** Switches to the page of the window with this label, waiting for it. */
export async function switchTo(driver, label, timeoutMs = 20000) {
  const handle = await until(`the page of window ${label}`, async () => (await pages(driver)).get(label), timeoutMs, 250);
  await driver.switchToWindow(handle);
  return handle;
}

/** Calls the bridge from the current page: {ok: value} or {err: value}. */
export function call(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__DV_IPC__.invoke(arguments[0], arguments[1]).then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: e }));`,
    [cmd, args],
  );
}

/** Gives the main window, from its page, a page of this size, unmaximised at the display's corner. */
export async function resizeMain(driver, [width, height]) {
  for (const [op, value] of [['unmaximize'], ['set_position', { x: 0, y: 0 }], ['set_size', { width, height }]]) {
    const answer = await call(driver, `plugin:window|${op}`, { label: 'main', ...(value ? { value } : {}) });
    if (answer.ok !== null) throw new Error(`${op}: ${JSON.stringify(answer)}`);
  }
  await until(`a page of ${width} × ${height}`, async () => {
    const [w, h] = await driver.executeScript('return [window.innerWidth, window.innerHeight];', []);
    return w === width && h === height;
  });
}

/** The windows with this title mapped on the display (xdotool). */
export function visibleWindows(title, display = null) {
  return new Promise((resolve) => {
    const env = display ? { ...process.env, DISPLAY: display } : process.env;
    const p = spawn('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    p.stdout.on('data', (d) => (out += d));
    p.on('exit', () => resolve(out.split('\n').filter(Boolean)));
  });
}
